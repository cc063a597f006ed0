/*
 * Runs the string class side by side with std::string through random edits, and pins down when it
 * allocates and how it orders texts regardless of case. In the random test both sides get the same
 * edit, then contents, length and the answers to one probe are compared, so a mistake shows at the
 * step that made it. Debug streams are checked through a recorder that keeps each line it is
 * handed.
 */
#include "foundation/tvk_debugstream.h"
#include "foundation/tvk_string.h"
#include "support/memory_check.h"
#include "support/random.h"

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

using namespace tvk;

namespace {

using Strings = test::MemoryTest;
using DebugStreams = test::MemoryTest;
using Lines = std::vector<std::string>;

/// From few letters, so that matches are common, and on both sides of the 15 characters that need no allocation.
std::string makeText(test::Random& random)
{
    std::string text(random.below(random.chance(0.7f) ? 3 : 24), ' ');
    for (char& character : text)
        character = "aab \t\xE9"[random.below(6)];
    return text;
}

// Goes on behind each inserted text, so that replacing "a" by "aa" comes to an end. An empty
// pattern counts as not found, since a search for it would match everywhere.
bool replaceAll(std::string& text, std::string const& from, std::string const& to)
{
    bool const occurs = !from.empty() && text.find(from) != std::string::npos;
    for (std::size_t at = 0; occurs && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return occurs;
}

void expectSameAnswers(String const& string, std::string const& model, std::string const& probe)
{
    // std::string promises just the sign of its result, while compareTo is held to exactly -1, 0
    // or 1.
    int const order = model.compare(probe);
    EXPECT_EQ(string.compareTo(probe.c_str()), (order > 0) - (order < 0));
    EXPECT_EQ(string == String(probe.c_str()), model == probe);
    EXPECT_EQ(string.contains(probe.c_str()), model.find(probe) != std::string::npos);
    EXPECT_EQ(string.beginsWith(probe.c_str()), model.rfind(probe, 0) == 0);
    // The size test comes first, as the subtraction would wrap around for a longer probe and
    // substr would throw.
    EXPECT_EQ(string.endsWith(probe.c_str()),
              model.size() >= probe.size() && model.substr(model.size() - probe.size()) == probe);
}

TEST_F(Strings, AgreeWithAStandardString)
{
    test::Random random(1);
    for (int life = 0; life < 600 && !HasFailure(); ++life) {
        std::string model = makeText(random);
        String string(model.c_str());
        for (int round = 0; round < 8; ++round) {
            std::string const text = makeText(random);
            // Runs from -3 to 26: a negative count appends nothing, and one past the end stops at
            // the end.
            int const count = static_cast<int>(random.below(30)) - 3;
            // May equal the length, which points at the terminator and so gives an empty argument.
            unsigned int const offset = random.below(string.getLength() + 1);
            switch (random.below(9)) {
            case 0:
                string += 'b';
                model += 'b';
                break;
            case 1:
                string.append(text.c_str(), count);
                model += text.substr(0, std::max(count, 0));
                break;
            case 2:
                string = text.c_str() + string + "a";
                model = text + model + "a";
                break;
            case 3:
                string.trim();
                // For nothing but spaces the search gives npos, and npos + 1 wraps to 0, which
                // erases all. Tabs stay: "  a\t " becomes "a\t".
                model.erase(model.find_last_not_of(' ') + 1).erase(0, model.find_first_not_of(' '));
                break;
            case 4: {
                std::string const to = makeText(random);
                ASSERT_EQ(string.replace(text.c_str(), to.c_str()), replaceAll(model, text, to));
                break;
            }
            // From here on the argument lies in the string itself.
            case 5:
                string += string;
                model += model;
                break;
            case 6:
                string.append(string.getArray() + offset, count);
                model += model.substr(offset, std::max(count, 0));
                break;
            case 7:
                string = string.getArray() + offset;
                model = model.substr(offset);
                break;
            default:
                // Pattern and replacement both lie in the string that changes, so the model works
                // from copies of itself.
                ASSERT_EQ(string.replace(string.getArray() + offset, string.getArray()),
                          replaceAll(model, model.substr(offset), std::string(model)));
            }
            ASSERT_EQ(string.getArray(), model);
            ASSERT_EQ(string.getLength(), static_cast<int>(model.size()));
            expectSameAnswers(string, model, random.chance(0.1f) ? model : text);
        }
    }
}

// The first block, taken at length 16, lasts to 32; the second, taken at 33, lasts to 66; length
// 67 needs a third.
TEST_F(Strings, AllocateAtSixteenCharactersAndThenOnlyPastTwiceTheirLength)
{
    String string(static_cast<char const*>(nullptr));
    for (unsigned int length = 1; length <= 67; ++length) {
        string += 'x';
        ASSERT_EQ(memory.getAllocationCount(), 0u + (length > 15) + (length > 32) + (length > 66)) << length;
    }
}

TEST_F(Strings, CompareWithoutCaseByTheirUpperCaseForms)
{
    EXPECT_EQ(String("Hinge \xE9").compareToIgnoreCase("hINGE \xE9"), 0);
    EXPECT_EQ(String("a").compareToIgnoreCase("C"), 'A' - 'C');
    // The choice of case decides the sign: '_' - 'A' is 95 - 65 = 30, whereas '_' - 'a' would be
    // -2.
    EXPECT_EQ(String("_").compareToIgnoreCase("a"), '_' - 'A');
    // The end of the shorter text counts as a zero character, which leaves 'B' - 0.
    EXPECT_EQ(String("ab").compareToIgnoreCase("A"), 'B');
    EXPECT_EQ(String("A").compareToIgnoreCase("ab"), -'B');
}

struct LineRecorder : DebugStream {
    void output(char const* text) override { lines.emplace_back(text); }
    Lines lines;
};

TEST_F(DebugStreams, OnlyTheNewlineCharacterOrAFlushEndsALine)
{
    LineRecorder stream;
    stream << "text\n" << String("string\n") << static_cast<unsigned char>('\n');
    EXPECT_EQ(stream.lines, Lines());

    stream << '\n' << "rest";
    stream.flush();
    stream.flush();
    stream << "never ended";
    // The second flush had nothing pending and still gives an empty line, while the unended text
    // has not reached output.
    EXPECT_EQ(stream.lines, (Lines{"text\nstring\n\n\n", "rest", ""}));
}

TEST_F(DebugStreams, FormatNumbersOfAnySizeAndPointers)
{
    LineRecorder stream;
    stream << INT_MIN << ' ' << UINT_MAX << ' ' << 1.5f << '\n';
    stream << reinterpret_cast<void*>(0xBEEF) << '\n';
    stream << FLT_MAX << '\n' << -DBL_MAX << '\n';

    ASSERT_EQ(stream.lines.size(), 4u);
    EXPECT_EQ(stream.lines[0], "-2147483648 4294967295 1.500000\n");
    // Upper-case digits, padded to the pointer's full width: with 8 bytes, 12 zeros go before
    // BEEF.
    EXPECT_EQ(stream.lines[1], "0x" + std::string(2 * sizeof(void*) - 4, '0') + "BEEF\n");
    EXPECT_EQ(std::stof(stream.lines[2]), FLT_MAX);
    EXPECT_EQ(std::stod(stream.lines[3]), -DBL_MAX);
    // Skips the sign and the 309 digits before the point.
    EXPECT_EQ(stream.lines[3].substr(1 + 309), ".000000\n");
}

TEST_F(DebugStreams, LinesAroundTheBufferSizeArriveWhole)
{
    for (std::size_t const length : {1020, 1021, 1022, 1023, 1024, 5000}) {
        LineRecorder stream;
        std::string const text(length, 'x');
        stream << '>' << text.c_str() << '\n';
        EXPECT_EQ(stream.lines, Lines{'>' + text + '\n'});
    }
}

TEST_F(DebugStreams, TheThreeChannelsAreSeparate)
{
    LineRecorder info;
    LineRecorder error;
    Debug::setInfoStream(&info);
    Debug::setErrorStream(&error);
    Debug::setWarningStream(nullptr);
    EXPECT_EQ(Debug::getInfoStream(), &info);
    EXPECT_EQ(Debug::getWarningStream(), nullptr);
    EXPECT_EQ(Debug::getErrorStream(), &error);
    // The channels keep the pointers beyond this test, so the local recorders are taken out before
    // they die.
    Debug::setInfoStream(nullptr);
    Debug::setErrorStream(nullptr);
}

} // namespace
