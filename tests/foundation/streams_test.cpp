/*
 * Tests file streams against real files in the temporary directory and memory streams against a
 * growable buffer. Small helpers turn strings into stream calls and back, so the expectations read
 * as text. The path prefixes are static and shared by all file streams, so the fixture clears them
 * after each test. Memory streams keep their position in the buffer, so an input and an output
 * stream on the same buffer move together.
 */
#include "foundation/tvk_filestream.h"
#include "foundation/tvk_memorystream.h"
#include "support/memory_check.h"
#include "support/random.h"

#include <climits>
#include <cstdio>
#include <random>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tvk;

namespace {

// Passes on the stream's own result, which differs by kind: file streams give the number of bytes
// written, memory streams give 0 on success.
int write(OutputStream& stream, std::string const& text)
{
    return stream.write(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned int>(text.size()));
}

std::string read(InputStream& stream, unsigned int length)
{
    std::string text(length, '?');
    text.resize(stream.read(reinterpret_cast<unsigned char*>(text.data()), length));
    return text;
}

std::string getContents(GrowableMemoryBuffer const& buffer)
{
    return {buffer.getData(), buffer.getData() + buffer.getSize()};
}

class FileStreams : public test::MemoryTest {
protected:
    ~FileStreams() override
    {
        std::remove(path.c_str());
        FileInputStream::setPath("");
        FileOutputStream::setPath("");
    }

    std::string const directory = testing::TempDir();
    /// Has bytes above 127, and differs between test programs that run side by side.
    std::string const name = "tovak-caf\xC3\xA9-" + std::to_string(std::random_device()());
    // Must be declared after directory and name, since members are initialised in that order.
    std::string const path = directory + name;
};

TEST_F(FileStreams, WhatIsWrittenUnderThePrefixIsReadBackUpToTheEnd)
{
    FileOutputStream::setPath(directory.c_str());
    // Deleting through the base class has to close the file, or the bytes are still in its buffer.
    std::unique_ptr<OutputStream> output(new FileOutputStream(String(name.c_str()), "wb"));
    // Carriage return, line feed and \x1A are bytes that a file opened in text mode may change or
    // take for its end on Windows.
    EXPECT_EQ(write(*output, "01234\r\n\x1Axx"), 10);
    EXPECT_EQ(output->seek(8), 0);
    EXPECT_EQ(write(*output, "8"), 1);
    EXPECT_EQ(output->getCurrentSeekPosition(), 9u);
    output.reset();

    // The full path opens in spite of this prefix and of the odd mode, so the input stream has to
    // disregard both here.
    FileInputStream::setPath("ignored/");
    FileInputStream input(path.c_str(), "ignored");
    ASSERT_TRUE(input.isOpen());
    EXPECT_EQ(read(input, 8), "01234\r\n\x1A");
    // Only two bytes are left, so the read is short; the next one gives nothing.
    EXPECT_EQ(read(input, 8), "8x");
    EXPECT_EQ(read(input, 8), "");
    EXPECT_EQ(input.seek(2), 0);
    EXPECT_EQ(read(input, 2), "23");
    EXPECT_EQ(input.getCurrentSeekPosition(), 4u);
}

TEST_F(FileStreams, UnopenedAndClosedStreamsDoNothing)
{
    // Creates the file. The temporary stream closes at the end of the statement, before the loop
    // opens the file again.
    FileOutputStream(path.c_str(), "wb").write(reinterpret_cast<unsigned char const*>("data"), 4);
    for (bool const opens : {false, true}) {
        // A path below a regular file cannot exist, so even the appending stream, which would
        // create a missing file, fails to open.
        std::string const file = opens ? path : path + "/missing";
        FileInputStream input(file.c_str(), "rb");
        FileOutputStream output(file.c_str(), "ab");
        for (Stream* const stream : std::initializer_list<Stream*>{&input, &output}) {
            EXPECT_EQ(stream->isOpen(), opens);
            if (opens)
                stream->close();
            EXPECT_FALSE(stream->isOpen());
            EXPECT_EQ(stream->seek(1), -1);
            EXPECT_EQ(stream->getCurrentSeekPosition(), 0u);
        }
        EXPECT_EQ(read(input, 4), "");
        EXPECT_EQ(write(output, "more"), 0);
    }
}

TEST_F(FileStreams, OnlyRegularFilesOpenForReading)
{
    // On some systems fopen succeeds on a directory, so a successful open is not enough to go by.
    EXPECT_FALSE(FileInputStream(directory.c_str(), "rb").isOpen());
#ifndef _WIN32
    EXPECT_FALSE(FileInputStream("/dev/zero", "rb").isOpen());
    // Nobody writes to this pipe, so waiting for it would never end.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(FileInputStream(path.c_str(), "rb").isOpen());
#endif
}

TEST_F(FileStreams, EachClassKeepsAPrefixOfUpTo256Characters)
{
    // 300 is cut to 256, and the lengths then shrink, so remains of a longer prefix would show.
    // Both prefixes are set before either is read, with different letters, to reveal shared
    // storage.
    for (std::size_t const length : {300, 256, 255, 0}) {
        FileInputStream::setPath(std::string(length, 'i').c_str());
        FileOutputStream::setPath(std::string(length, 'o').c_str());
        std::size_t const kept = std::min<std::size_t>(length, 256);
        EXPECT_EQ(FileInputStream::getPath(), std::string(kept, 'i'));
        EXPECT_EQ(FileOutputStream::getPath(), std::string(kept, 'o'));
    }
}

using MemoryStreams = test::MemoryTest;

TEST_F(MemoryStreams, RandomReadsWritesAndSeeksAgreeWithAString)
{
    test::Random random(1);
    GrowableMemoryBuffer buffer(0);
    MemoryInputStream input(&buffer);
    MemoryOutputStream output(&buffer);
    std::string model;
    std::size_t position = 0;
    for (int round = 0; round < 2000; ++round) {
        unsigned int const length = random.below(20);
        if (random.chance(0.4f)) {
            std::string const text(length, static_cast<char>(round));
            ASSERT_EQ(write(output, text), 0);
            // Replaces what lies under the text and extends the string where the text runs past
            // the end, as a write to the buffer does.
            model.replace(position, length, text);
            position += length;
        } else if (random.chance(0.6f)) {
            ASSERT_EQ(read(input, length), model.substr(position, length));
            position = std::min(position + length, model.size());
        } else {
            // One seek in five has only the top bit set, which would be negative if read as
            // signed, and 0 if a 64-bit value were cut to 32 bits. The others reach up to 8 past
            // the end. Targets beyond the end must stop at the end.
            unsigned long const target = random.chance(0.2f) ? ULONG_MAX / 2 + 1 : random.below(buffer.getSize() + 9);
            ASSERT_EQ(round % 2 ? input.seek(target) : output.seek(target), 0);
            position = std::min<std::size_t>(target, model.size());
        }
        ASSERT_EQ(input.getCurrentSeekPosition(), position);
        ASSERT_EQ(buffer.eof(), position == model.size());
    }
    EXPECT_EQ(getContents(buffer), model);
}

TEST_F(MemoryStreams, TheBufferGrowsToTheLargerOfDoubleAndWhatIsNeeded)
{
    GrowableMemoryBuffer buffer;
    MemoryOutputStream output(&buffer);
    EXPECT_EQ(buffer.getLength(), 1024u);
    // Double the capacity would be 2048, less than the 3000 needed, so the need decides. One byte
    // more needs 3001, and doubling to 6000 wins.
    write(output, std::string(3000, 'x'));
    EXPECT_EQ(buffer.getLength(), 3000u);

    // The byte lies in the storage that growing frees.
    buffer.write(buffer.getData(), 1);
    EXPECT_EQ(buffer.getLength(), 6000u);
    EXPECT_EQ(getContents(buffer), std::string(3001, 'x'));

    buffer.releaseAndAllocate(10);
    // The capacity is already 10, so this must leave it alone.
    buffer.grow(10);
    EXPECT_EQ(buffer.getLength(), 10u);
    EXPECT_TRUE(buffer.getSize() == 0 && buffer.tell() == 0);
}

TEST_F(MemoryStreams, CopiesOfABufferHaveTheirOwnBytes)
{
    GrowableMemoryBuffer original;
    MemoryOutputStream output(&original);
    write(output, "abcdef");
    original.seek(2);

    GrowableMemoryBuffer copy(original);
    // Starts with less room than the six bytes it is about to receive.
    GrowableMemoryBuffer assigned(1);
    assigned = original;
    // Overwrites "cd" in the source at position 2; the copies must keep both their text and their
    // own position.
    write(output, "XX");
    for (GrowableMemoryBuffer const* const buffer : {&copy, &assigned}) {
        EXPECT_EQ(getContents(*buffer), "abcdef");
        EXPECT_EQ(buffer->tell(), 2u);
    }
}

} // namespace
