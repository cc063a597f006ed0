/*
 * Feeds small XML documents to a ReaderModule and checks which callbacks they cause, in what
 * order, and which documents are refused with what message. The Reader fixture registers two kinds
 * of tag readers: one appends each callback to a shared transcript, the other notes the module's
 * output frame when its element begins. A test loads a document, then compares and empties the
 * transcript, or looks at the recorded origins. Later tests put includes, nesting, allocation and
 * broken streams under pressure, and often load a plain document afterwards to show that the
 * module has recovered.
 */
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/memory_files.h"
#include "support/random.h"

#include <tovak.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

using namespace tvk;

namespace {

/// Writes every call it receives into a transcript, and accepts any child but "unknown".
class Recorder : public TagReader {
public:
    // Only a reference is kept, so a clone made for a nested element writes into the same
    // transcript as its parent. That is what keeps the calls of a whole tree in one sequence.
    explicit Recorder(std::ostringstream& transcript) : transcript(transcript) {}

    TagReader* clone() const override { return new Recorder(*this); }
    // Matches the end of the path, so an element named "unknown" is refused at any depth. The null
    // result is what the error tests see as "Unrecognized tag".
    TagReader* getTagReader(String const& path) override { return path.endsWith("/unknown") ? nullptr : clone(); }

    void onBegin() override { transcript << "("; }
    void onEnd() override { transcript << ")"; }
    // The parent writes the name and the child's own reader the parentheses, so `<r><a/></r>`
    // gives "( <a()a>)". A missing or misplaced begin or end call shows up as unbalanced text.
    void onChildBegin(String const& name, TagReader*) override { transcript << " <" << name.getArray(); }
    void onChildEnd(String const& name, TagReader*) override { transcript << name.getArray() << ">"; }
    void onAttribute(String const& name, bool value) override { write(name, "bool", 1, &value); }
    void onAttribute(String const& name, int count, int* values) override { write(name, "ints", count, values); }
    void onAttribute(String const& name, int count, float* values) override { write(name, "floats", count, values); }
    void onAttribute(String const& name, int value) override { write(name, "int", 1, &value); }
    void onAttribute(String const& name, float value) override { write(name, "float", 1, &value); }
    void onAttribute(String const& name, String const& value) override { writeText(name, "text", value); }
    void onContents(float value) override { write("", "float", 1, &value); }
    void onContents(String const& text) override { writeText("", "text", text); }
    void onCData(String const& text) override { writeText("", "cdata", text); }

private:
    // Gives " name:kind|value|value". Contents have no name and therefore start with a bare colon,
    // as in " :float|1".
    template <class T>
    void write(String const& name, char const* kind, int count, T const* values)
    {
        transcript << " " << name.getArray() << ":" << kind;
        for (int i = 0; i < count; ++i)
            transcript << "|" << values[i];
    }

    void writeText(String const& name, char const* kind, String const& text)
    {
        // The text is passed as an array of one pointer, so that it is streamed as a single value,
        // whatever blanks it contains.
        char const* const characters = text.getArray();
        write(name, kind, 1, &characters);
    }

    std::ostringstream& transcript;
};

/// Calls back when its element begins.
class Probe : public TagReader {
public:
    explicit Probe(std::function<void()> call) : call(std::move(call)) {}
    // Copies the function with its captures. Captured references and pointers therefore still lead
    // to the test's own variables, which have to outlive the last load.
    TagReader* clone() const override { return new Probe(*this); }
    void onBegin() override { call(); }

private:
    std::function<void()> call;
};

std::string repeat(std::string const& text, int count)
{
    // The count is a copy that is used up here; zero or a negative count gives an empty string.
    std::string result;
    while (count-- > 0)
        result += text;
    return result;
}

// The root is an element too, so the content stands below count + 1 open elements. Each frame
// moves by 1 along x.
std::string inFrames(int count, std::string const& content)
{
    return "<tvk>" + repeat("<frame origin='1 0 0'>", count) + content + repeat("</frame>", count) + "</tvk>";
}

// Members are destroyed in reverse order, the module before the engine, and the transcript before
// the module whose readers refer to it. Nothing may be read once the destructor body is done.
class Reader : public test::MemoryTest {
protected:
    Reader()
    {
        engine.insert(&module);
        // The argument is a temporary that dies with this statement, so the module has to work
        // with a clone of it.
        module.registerTagReader("/r", Recorder(transcript));
        // The frame is asked for when the element begins, so the recorded origin includes every
        // frame element open at that moment.
        module.registerTagReader("/probe", Probe([this] { probed.push_back(module.getOutputFrame().getOrigin()); }));
    }
    ~Reader() override { engine.remove(&module); }

    // Hands over a C string, which ends at the first null character. Documents with a null inside
    // have to come from a file or a stream.
    bool load(std::string const& document) { return module.loadXMLFromString(document.c_str()); }
    std::string error() { return module.getErrorMessage(); }

    // Empties the transcript as well, so the next load starts from nothing. Skipping a call would
    // put two documents into one comparison.
    std::string takeTranscript()
    {
        std::string const text = transcript.str();
        transcript.str("");
        return text;
    }

    Engine engine{new DefaultProximityDetector};
    ReaderModule module;
    std::ostringstream transcript;
    std::vector<Point> probed;
};

// The document may be null in the error table, and in the nesting test it holds a file name
// instead of XML.
struct Case {
    char const* document;
    char const* expected;
};

TEST_F(Reader, DialectReachesTheRightCallbacks)
{
    // A number is reported twice, first as float and then as int, and the int follows C prefixes
    // and stops where an integer ends: '010' gives 10 and 8, '1e3' gives 1000 and 1. Integers out
    // of range are clamped, whereas a value too large for a float, such as 1e39, turns the whole
    // attribute into text. References are decoded once, so '&amp;lt;' yields "&lt;". An unquoted
    // value runs to the next blank, which makes "x/>" a value.
    Case const cases[] = {
        {"<!-- a -- b --><!----> <r/>not read <", "()"},
        {"<r>1 2.5 abc<!---> open --></r>", "( :float|1 :float|2.5 :text|abc)"},
        {"<r a='010'b=\"1e3\" c = -1.5 d='0x1F'/>",
         "( a:float|10 a:int|8 b:float|1000 b:int|1 c:float|-1.5 c:int|-1 d:float|31 d:int|31)"},
        {"<r a=' +1 .5 2.-3'/>", "( a:floats|1|0.5|2|-3 a:ints|1|0|2|-3)"},
        {"<r a='0xa 0XAf 0x9'/>", "( a:floats|10|175|9 a:ints|10|175|9)"},
        {"<r a='1 2 ' b='1,2' c='True' d='true' e='false'/>",
         "( a:text|1 2  b:text|1,2 c:text|True d:bool|1 e:bool|0)"},
        {"<r a='1e' b='0x' c='.' d='-'/>", "( a:text|1e b:text|0x c:text|. d:text|-)"},
        {"<r a='nan' b='inf'>infinity</r>", "( a:text|nan b:text|inf :text|infinity)"},
        {"<r a='99999999999 -99999999999'/>", "( a:floats|1e+11|-1e+11 a:ints|2147483647|-2147483648)"},
        {"<r>1e999 -1e39 1e-999 0x1.8p1 0x1p9999</r>", "( :text|1e999 :text|-1e39 :float|0 :float|3 :text|0x1p9999)"},
        {"<r a='1e39' b='0x1p200' c='1 2 -3.5e38' d='3.4e38'/>",
         "( a:text|1e39 b:text|0x1p200 c:text|1 2 -3.5e38 d:float|3.4e+38 d:int|3)"},
        {"<r a='\"' b=\"'\" c=x/> />", "( a:text|\" b:text|' c:text|x/>)"},
        {"<r>a&amp;b &lt;b&gt; &quot;&apos; &#65;</r>", "( :text|a&b :text|<b> :text|\"' :text|&#65;)"},
        {"<r a='&amp;lt;&amp;quot;&amp;apos;&amp;amp;'/>", "( a:text|&lt;&quot;&apos;&amp;)"},
        {"<r><![CDATA[]]><![CDATA[ &lt;]]]></r>", "( :cdata| :cdata| &lt;])"},
        {"<r><a><b_2/></a>x</r>", "( <a( <b_2()b_2>)a> :text|x)"},
        {"<r><AZ09az_ Za09='1'/></r>", "( <AZ09az_( Za09:float|1 Za09:int|1)AZ09az_>)"},
    };
    // A locale with a decimal comma, where one is installed, must make no difference.
    for (char const* locale : {"de_DE.UTF-8", "German", "C"}) {
        // A null result means that this locale is not installed, and its round is skipped. "C"
        // always exists, so the table is read at least once, and as the last entry it leaves the
        // usual decimal point for the tests that follow.
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        for (auto const& [document, expected] : cases) {
            EXPECT_TRUE(load(document)) << error();
            EXPECT_EQ(takeTranscript(), expected) << document;
        }
    }
}

TEST_F(Reader, ErrorsNameTheFaultTheLineAndTheLastCharacters)
{
    Case const cases[] = {
        {nullptr, "Unexpected token at line 1: "},
        {" x<r/>", "Unexpected token at line 1:  x"},
        {"<![CDATA[]]><r/>", "Unexpected token at line 1: <!["},
        {"<r/ >", "Unexpected token at line 1: <r/ "},
        {"<r><![cdata[]]></r>", "Unexpected token at line 1: <r><![cdata["},
        {"<?xml version='1.0'?>", "Expected tag name at line 1: <"},
        {"<r", "Unexpeceted end of stream at line 1: <r"},
        {"<r a='1'", "Unexpected end of stream at line 1: <r a='1'"},
        {"<r><![CDATA[open", "Unexpected end of stream at line 1: <r><![CDATA[open"},
        {"<r ?>", "Expected attribute name at line 1: <r "},
        {"<r a>", "Expected character '=' at line 1: <r a>"},
        {"<r a=''/>", "Expected attribute value at line 1: <r a=''"},
        {"<r>1,2</r>", "Expected data at line 1: <r>1"},
        {"<r><!x", "Expected '-' or '[' at line 1: <r><!"},
        {"<r></r >", "Expected token '>'  at line 1: <r></r "},
        {"<r></R>", "End tag does not match start tag at line 1: <r></R>"},
        {"<tvk><foo>", "Unrecognized tag at line 1: <tvk><foo"},
        {"<r>\r\n\n\r<unknown/>", "Unrecognized tag at line 4: <r>\r\n\n\r<unknown"},
    };
    for (auto const& [document, expected] : cases) {
        // Calls the module directly because load() takes a std::string, which must not be built
        // from a null pointer. The null document fails like an empty one.
        EXPECT_FALSE(module.loadXMLFromString(document));
        EXPECT_EQ(error(), expected);
    }

    // 3 + 300 + 8 = 311 characters are read before the fault, but the message keeps the last 128
    // of them. The successful load in between shows that success does not clear the earlier
    // message.
    std::string const consumed = "<r>" + repeat("word ", 60) + "<unknown";
    EXPECT_FALSE(load(consumed + "/></r>"));
    EXPECT_TRUE(load("<r/>"));
    EXPECT_EQ(error(), "Unrecognized tag at line 1: " + consumed.substr(consumed.size() - 128));
}

TEST_F(Reader, EachLineEndCountsOnce)
{
    // A CR LF pair is one line end; a lone CR, a lone LF and an LF followed by a CR are one each.
    struct LineCase {
        char const* breaks;
        int line;
    };
    LineCase const cases[] = {{"", 1},       {"\n", 2},     {"\r", 2},     {"\r\n", 2},
                              {"\n\r", 3},   {"\r\r", 3},   {"\n\n", 3},   {"\r\n\r\n", 3},
                              {"\r\r\n", 3}, {"\n\r\n", 3}, {"\r\n\r", 3}, {"\n\r\r\n", 4}};
    for (auto const& [breaks, line] : cases) {
        // The breaks are placed in contents, between attributes and inside a comment, since each
        // place has to count lines the same way.
        for (std::string const place : {"<r>", "<r a='1'", "<r><!--"}) {
            // None of these documents is ever closed, so each one fails behind the breaks, and the
            // reported line includes all of them.
            std::string const document = place + breaks + "\x01";
            SCOPED_TRACE(testing::PrintToString(document));
            EXPECT_FALSE(load(document));
            EXPECT_EQ(error().substr(error().find(" at line ") + 9, 2), std::to_string(line) + ":");
        }
    }
}

/// Counts the bytes that the installed allocator hands out while it lives.
class CountingAllocator : public Allocator {
public:
    // Installs itself and passes all work on to the allocator it found, so blocks obtained before,
    // during or after its life belong to the same allocator. Instances have to end in the reverse
    // order of their creation, or the wrong one is put back.
    CountingAllocator() : installed(MemoryManager::getAllocator()) { MemoryManager::setAllocator(this); }
    ~CountingAllocator() override { MemoryManager::setAllocator(installed); }

    void* allocate(unsigned int size) override
    {
        handedOut += size;
        return installed->allocate(size);
    }
    void* reallocate(void* pointer, unsigned int size) override
    {
        // Charges the full new size, not just the growth, so a buffer that grows in many small
        // steps becomes expensive here.
        handedOut += size;
        return installed->reallocate(pointer, size);
    }
    void deallocate(void* pointer) override { installed->deallocate(pointer); }

    // A running total that deallocation does not lower. It measures the work done, not the peak.
    std::size_t handedOut = 0;

private:
    Allocator* installed = nullptr;
};

TEST_F(Reader, ReadingAllocatesInProportionToTheDocument)
{
    // 200 nested names of about 1000 characters make a document of some 400,000 bytes. Building
    // the full path anew at each level would cost about 20 million bytes, far beyond the budget of
    // 8 times the size.
    std::string deep = "<r>", closing = "</r>";
    for (int level = 0; level < 200; ++level) {
        std::string const name = "n" + std::to_string(level) + std::string(1000, 'x');
        deep += "<" + name + ">";
        // The end tag goes in front of those collected so far, because the innermost element has
        // to close first.
        closing = "</" + name + ">" + closing;
    }
    deep += closing;
    // The parent's name of 100,000 characters is the trap here: copying it for each of the 25,000
    // children would take 2.5 billion bytes, against a budget of about 2.4 million.
    std::string const wide =
        "<r><" + std::string(100000, 'x') + ">" + repeat("<a/>", 25000) + "</" + std::string(100000, 'x') + "></r>";
    // The 160,000 characters of the comment have to be skipped without being stored, hence the
    // fixed budget of 4096 bytes.
    std::string const comment = "<r><!--" + repeat("comment ", 20000) + "--></r>";

    // A reader and a few short strings per element, and a few copies of the longest text.
    struct Budget {
        std::string const* document;
        std::size_t bytes;
    } const cases[] = {{&deep, 8 * deep.size()}, {&wide, 8 * wide.size()}, {&comment, 4096}};
    for (auto const& [document, bytes] : cases) {
        // Created anew for each document, so the count starts at zero and the previous allocator
        // is back in place before the next round.
        CountingAllocator counter;
        EXPECT_TRUE(load(*document)) << error();
        EXPECT_LE(counter.handedOut, bytes) << document->size() << " bytes read";
    }
}

TEST_F(Reader, TextLongerThanAStringRefusesTheDocument)
{
    // The limit is lowered so that a document can cross it; it is a string's capacity otherwise.
    constexpr int longest = 40;
    std::string const fits(longest, 'x'), over(longest + 1, 'x');
    // With a limit of 40, half has 18 characters and the path 3 + 18 + 1 + 18 = 40. One more "y"
    // makes it 41, which shows that the limit holds for the path and not just for each name.
    std::string const half(longest / 2 - 2, 'y'); // the path "/r/" + half + "/" + half is as long as the limit
    // Cases come in pairs on either side of the limit. For CDATA the brackets before the closing
    // "]]>" count as text: 38 + 2 fits, 39 + 2 does not. A root name of 39 characters fits because
    // its path has a slash in front. Comments are not stored and may be longer.
    struct LimitCase {
        std::string document;
        bool refused;
    } const limits[] = {
        {"<r " + fits + "='1'/>", false},
        {"<r " + over + "='1'/>", true},
        {"<r a='" + fits + "'/>", false},
        {"<r a='" + over + "'/>", true},
        {"<r a=" + over + " />", true},
        {"<r>" + fits + "</r>", false},
        {"<r>" + over + "</r>", true},
        {"<r><![CDATA[" + fits + "]]></r>", false},
        {"<r><![CDATA[" + over + "]]></r>", true},
        {"<r><![CDATA[" + std::string(longest - 2, 'x') + "]]]]></r>", false},
        {"<r><![CDATA[" + std::string(longest - 1, 'x') + "]]]]></r>", true},
        {"<r><!--" + over + over + "--></r>", false},
        {"<r><" + half + "><" + half + "/></" + half + "></r>", false},
        {"<r><" + half + "><" + half + "y/></" + half + "></r>", true},
        {"<" + std::string(longest - 1, 'r') + "/>", false},
        {"<" + std::string(longest, 'r') + "/>", true},
    };
    // The fixture's readers do not match this long root name, so without this one the case would
    // fail as an unrecognized tag.
    module.registerTagReader(std::string(longest - 1, 'r').c_str(), Recorder(transcript));
    for (auto const& [document, refused] : limits) {
        SCOPED_TRACE(document);
        StringInputStream stream(document.c_str());
        // The parser is built by hand because the limit is its constructor argument. The module
        // just supplies the tag readers, so the error is read from the parser.
        XMLParser parser(longest);
        parser.parse(&module, &stream);
        EXPECT_EQ(parser.hasError(), refused);
        if (refused) {
            EXPECT_STREQ(parser.getErrorMessage(), "Text too long");
            EXPECT_EQ(parser.getLine(), 1);
        }
        // Goes through the module with its ordinary limit, to show that a document refused halfway
        // leaves no state behind that would disturb the next one.
        EXPECT_TRUE(load("<tvk><frame><probe/></frame></tvk>")) << error();
    }
}

TEST_F(Reader, LongestRegisteredSuffixServesAnElement)
{
    std::string served;
    auto const add = [&](char const* path, char mark) {
        // The mark is captured by value since the parameter is gone when the probe is called; the
        // string is captured by reference to collect the marks of both loads.
        module.registerTagReader(path, Probe([&served, mark] { served += mark; }));
    };
    add("", '0');
    add("/body", 'a');
    add("/body", 'b');
    add("/tvk/body", 'c');
    add("ody", 'd');
    // The first load gives "cad": "/tvk/body" is the longest match for the first body, "/body"
    // serves the one inside the frame, and "melody" is served by "ody", which need not start at a
    // slash. Of the two readers for "/body" the first one registered wins.
    std::string const document = "<tvk><body/><frame><body/></frame><melody/></tvk>";

    EXPECT_TRUE(load(document));
    // Removes one registration, so the second reader for "/body" takes over and the next load
    // gives "cbd". Removing a path that nobody registered changes nothing.
    module.unregisterTagReader("/body");
    module.unregisterTagReader("/nothing");
    EXPECT_TRUE(load(document));

    EXPECT_EQ(served, "cadcbd");
    EXPECT_EQ(module.getTagReader("/other"), nullptr);
}

TEST_F(Reader, BuiltInElementsComeAndGoWithTheEngine)
{
    EXPECT_EQ(module.getOutputItemContainer(), &engine);
    EXPECT_EQ(module.getInputItemContainer(), &engine);
    // Without the engine the root element itself is no longer recognized.
    engine.remove(&module);
    EXPECT_FALSE(load("<tvk/>"));

    ItemContainer staging;
    // Set while the module is outside the engine. Inserting it afterwards has to keep this
    // container and not replace it with the engine.
    module.setOutputItemContainer(&staging);
    engine.insert(&module);
    EXPECT_TRUE(load("<tvk/>"));
    EXPECT_EQ(module.getOutputItemContainer(), &staging);
}

TEST_F(Reader, FramesComposeAcrossIncludesAndAreRestored)
{
    test::MemoryFiles files;
    files["sound"] = "<tvk><frame origin='1 0 0'><probe/></frame></tvk>";
    files["broken"] = "<tvk><frame origin='1 0 0'><probe/><";

    for (std::string const file : {"sound", "broken"}) {
        SCOPED_TRACE(file);
        probed.clear();
        // The quarter turn about z takes the included origin (1, 0, 0) to (0, 1, 0), so the first
        // probe stands at (1, 2, 3) + (0, 1, 0) = (1, 3, 3).
        bool const loaded = load("<tvk><frame rotation='0 0 1.5707964' origin='1 2 3'><include url='" + file +
                                 "'/><probe/></frame><probe/></tvk>");

        EXPECT_EQ(loaded, file == "sound");
        // Both files give three probes: a broken include makes the load fail, but the enclosing
        // document is still read to its end. The indexing below depends on this count.
        ASSERT_EQ(probed.size(), 3u);
        EXPECT_TRUE(test::isNear(probed[0], Point(1, 3, 3), 1e-5f));
        // Compared exactly, because a frame that was worked back with an inverse instead of being
        // restored could keep a rounding error.
        EXPECT_EQ(probed[1], Point(1, 2, 3));
        EXPECT_EQ(probed[2], Point(0, 0, 0));
    }

    // The frame set by the caller has to come back as well, although the document ends with its
    // elements still open.
    Frame const start(Point(7, 8, 9));
    module.setOutputFrame(start);
    EXPECT_FALSE(module.loadXMLFromFile("broken"));
    EXPECT_EQ(module.getOutputFrame(), start);
}

TEST_F(Reader, FrameIgnoresAnythingButThreeFiniteNumbersThatKeepItInRange)
{
    // A single number, a pair, and a list with a value that is not a finite float all leave the
    // frame alone. In the last rotation each component is finite, but the square of its length is
    // not.
    for (std::string const attribute : {"origin='1'", "origin='1 2'", "origin='1 2 1e39'", "origin='1 nan 3'",
                                        "rotation='1 2'", "rotation='1e99 0 0'", "rotation='3e38 3e38 0'"}) {
        EXPECT_TRUE(load("<tvk><frame " + attribute + "><frame origin='1 1 1'><probe/></frame></frame></tvk>"));
        // The list of origins grows over the loop, so the last one belongs to this attribute. The
        // inner frame alone gives (1, 1, 1).
        EXPECT_EQ(probed.back(), Point(1, 1, 1)) << attribute;
    }
    // Each origin alone is finite; the two together are not, so the inner one is ignored.
    EXPECT_TRUE(load("<tvk><frame origin='3e38 0 0'><frame origin='3e38 0 0'><probe/></frame></frame></tvk>"));
    EXPECT_EQ(probed.back(), Point(3e38f, 0, 0));
}

TEST_F(Reader, FailedIncludeFailsTheLoadAfterTheRestIsRead)
{
    test::MemoryFiles files;
    files["broken"] = "<tvk><foo>";
    files["middle"] = "<tvk><include url='missing'/></tvk>";
    // This load is started by a reader's own code and not by an include element, so its failure
    // does not count against the enclosing document.
    module.registerTagReader("/optional", Probe([this] { EXPECT_FALSE(load("?")); }));

    // The url 12 arrives as a number and not as text, so no file is asked for and the load
    // succeeds.
    EXPECT_TRUE(load("<tvk><optional/><include url='12'/></tvk>"));

    EXPECT_FALSE(load("<tvk><include url='broken'/><include url='middle'/><optional/><probe/></tvk>"));
    // The message is that of the last include that failed. The failed load inside "/optional" came
    // later and must not replace it.
    EXPECT_EQ(error(), "Could not open file 'missing'.");
    EXPECT_EQ(probed.size(), 1u);

    EXPECT_FALSE(load("<tvk><include url='middle'/><include url='broken'/></tvk>"));
    EXPECT_EQ(error(), "Unrecognized tag at line 1: <tvk><foo");

    EXPECT_FALSE(module.loadXMLFromFile("absent"));
    EXPECT_EQ(error(), "Could not open file 'absent'.");
}

TEST_F(Reader, RunawayNestingEndsEveryEnclosingLoadAtOnce)
{
    test::MemoryFiles files;
    // A root and an include make two elements per file, so this chain meets the include limit
    // first. A pass through "twice" opens at least 11 elements, and the depth is counted across
    // files, so the element limit of 256 is reached within 24 files.
    files["self"] = inFrames(0, "<include url='self'/><probe/>");
    files["ping"] = inFrames(0, "<include url='pong'/><probe/>");
    files["pong"] = inFrames(0, "<include url='ping' url='ping'/>");
    files["twice"] = inFrames(10, "<include url='twice'/><include url='twice'/>");
    files["deep"] = inFrames(100000, "");
    files["host"] = inFrames(0, "<again/><again/><probe/>");
    // Ignores the result of its load. The enclosing loads have to fail nevertheless, unlike after
    // an ordinary failure.
    module.registerTagReader("/again", Probe([this] { module.loadXMLFromFile("host"); }));

    Case const cases[] = {{"self", "Includes are nested too deeply"},
                          {"ping", "Includes are nested too deeply"},
                          {"host", "Includes are nested too deeply"},
                          {"twice", "Elements are nested too deeply"},
                          {"deep", "Elements are nested too deeply"}};
    for (auto const& [file, expected] : cases) {
        SCOPED_TRACE(file);
        files.openCount = 0;
        EXPECT_FALSE(module.loadXMLFromFile(file));
        // Searching backwards from position 0 tests for a prefix, since the rest of the message
        // depends on where the reading stopped.
        EXPECT_EQ(error().rfind(expected, 0), 0u) << error();
        // Reading on after the failure would start the second include at each level of "twice" and
        // double the work every time. The bound on opened files rules that out.
        EXPECT_LE(files.openCount, 33u);
        EXPECT_TRUE(probed.empty());
        EXPECT_EQ(module.getOutputFrame(), Frame());
        // 255 frames and the root are 256 elements, the deepest nesting accepted. This succeeds
        // only if the failed load has given back every level it had counted.
        EXPECT_TRUE(load(inFrames(255, "")));
    }
    EXPECT_FALSE(load(inFrames(256, "")));
}

TEST_F(Reader, IncludesThatFanOutStopAtTheDocumentLimit)
{
    // Each file includes the next one twice, so the tree from file k holds 2^(levels - k + 1) - 1 documents.
    constexpr int levels = 20;
    test::MemoryFiles files;
    for (int level = 0; level < levels; ++level) {
        std::string const next = "<include url='fan" + std::to_string(level + 1) + "'/>";
        files["fan" + std::to_string(level)] = "<tvk>" + next + next + "</tvk>";
    }
    files["fan" + std::to_string(levels)] = "<tvk/>";

    // These trees hold 2097151, 1023 and 2047 documents, by far too many and then close to a power
    // of two. No chain is longer than 21 files, so the nesting limits stay out of play.
    for (int first : {0, levels - 9, levels - 10}) {
        SCOPED_TRACE(first);
        unsigned int const documents = (2u << (levels - first)) - 1;
        bool const withinLimit = documents <= ReaderNesting::maximumDocuments;
        files.openCount = 0;

        EXPECT_EQ(module.loadXMLFromFile(("fan" + std::to_string(first)).c_str()), withinLimit) << error();
        // The document that exceeds the limit is opened before it is refused, hence the one extra.
        // Nothing may be opened after it.
        EXPECT_EQ(files.openCount, withinLimit ? documents : ReaderNesting::maximumDocuments + 1);
        if (!withinLimit) {
            EXPECT_EQ(error().rfind("Too many documents are included", 0), 0u) << error();
        }
        EXPECT_TRUE(load(inFrames(3, "<probe/>")));
    }
}

/// Writes a random element, behind its name, together with the transcript that it has to give.
void writeRandomElement(test::Random& random, std::string const& name, int depth, std::string& xml, std::string& calls)
{
    auto const blank = [&] { return std::string(1 + random.below(2), " \t\r\n"[random.below(4)]); };
    // Whole numbers from -1000 to 999 print the same as float and as int, so the expected
    // transcript can reuse the text.
    auto const number = [&] { return std::to_string(static_cast<int>(random.below(2000)) - 1000); };
    // The leading "w" keeps a word from being read as a number, and from ever being the "unknown"
    // that the recorder refuses.
    auto const word = [&] { return "w" + std::string(random.below(30), static_cast<char>('a' + random.below(26))); };

    calls += "(";
    for (unsigned int count = random.below(3); count > 0; --count) {
        std::string const key = word(), x = number(), y = number(), text = word();
        bool const isList = random.chance(0.5f);
        // A text value ends in a reference, so that decoding is exercised; the transcript expects
        // a plain "&" there.
        xml += blank() + key + "='" + (isList ? x + blank() + y : text + "&amp;") + "'";
        calls += " " + key;
        calls += isList ? ":floats|" + x + "|" + y + " " + key + ":ints|" + x + "|" + y : ":text|" + text + "&";
    }

    // At depth 0 there are no children, which ends the recursion. Such an element closes itself
    // with "/>" and skips the loop that writes the end tag.
    unsigned int count = depth > 0 ? random.below(6) : 0;
    xml += count > 0 ? ">" : "/>";
    for (; count > 0; --count) {
        std::string const text = word(), value = number();
        switch (random.below(5)) {
        case 0:
            // The trailing blank ends the number. Without it, a word that follows as the next
            // child would join it into one piece of text.
            xml += text + blank() + value + blank();
            calls += " :text|" + text + " :float|" + value;
            break;
        case 1:
            xml += "<!--<" + text + ">--><![CDATA[<" + text + "]]>";
            calls += " :cdata|<" + text;
            break;
        default:
            // The name is written here and the recursive call continues right behind it with
            // attributes and children.
            xml += "<" + text;
            calls += " <" + text;
            writeRandomElement(random, text, depth - 1, xml, calls);
            calls += text + ">";
        }
        xml += count == 1 ? "</" + name + ">" : "";
    }
    calls += ")";
}

/// A file in the temporary folder, for the tests that go through the real file manager. Its name differs between test
/// programs that run side by side, as those of two build folders may.
struct TemporaryFile {
    TemporaryFile(char const* name, std::string const& text)
        : path(testing::TempDir() + std::to_string(std::random_device()()) + "-" + name)
    {
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // anyone reads it. Binary mode keeps the line ends as they are.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TemporaryFile() { std::remove(path.c_str()); }

    std::string path;
};

TEST_F(Reader, RandomTreesGiveTheirCallbacksFromEverySource)
{
    test::Random random(12);
    for (int round = 0; round < 40; ++round) {
        std::string xml = "<r", calls;
        writeRandomElement(random, "r", 4, xml, calls);
        SCOPED_TRACE(xml);

        EXPECT_TRUE(load(xml));
        EXPECT_EQ(takeTranscript(), calls);

        TemporaryFile const file("tovak_tree.xml", xml);
        EXPECT_TRUE(module.loadXMLFromFile(file.path.c_str()));
        EXPECT_EQ(takeTranscript(), calls);

        GrowableMemoryBuffer buffer;
        // The tail shows that reading stops behind the root's end tag: the position afterwards has
        // to equal the length of the XML without it.
        std::string const withTail = xml + " tail";
        buffer.write(reinterpret_cast<unsigned char const*>(withTail.data()), static_cast<unsigned>(withTail.size()));
        // Writing has moved the position to the end, so it goes back to the start before the
        // buffer is read.
        buffer.seek(0);
        MemoryInputStream stream(&buffer);
        EXPECT_TRUE(module.loadXMLFromStream(&stream));
        EXPECT_EQ(takeTranscript(), calls);
        EXPECT_EQ(buffer.tell(), xml.size());
    }
}

TEST_F(Reader, DocumentCutShortAnywhereFails)
{
    std::string const document =
        "<!-- c --><tvk><frame origin='1 2 3' k=v ><r a=\"b\">1 x<![CDATA[y]]><!-- z --><s/></r>"
        "</frame></tvk>";
    // If the whole document did not load, the failures of its prefixes would prove nothing.
    ASSERT_TRUE(load(document));
    for (std::size_t length = 0; length < document.size(); ++length) {
        std::string const prefix = document.substr(0, length);
        // The second text has a null character at the cut and the rest behind it. It goes through
        // a file because a C string would end at the null and just repeat the first text.
        for (std::string const& text : {prefix, prefix + '\0' + document.substr(length)}) {
            TemporaryFile const file("tovak_prefix.xml", text);
            EXPECT_FALSE(module.loadXMLFromFile(file.path.c_str())) << prefix;
        }
    }
    EXPECT_EQ(module.getOutputFrame(), Frame());
}

TEST_F(Reader, FailedReadIsTheEndOfTheStream)
{
    struct FailingStream : StringInputStream {
        using StringInputStream::StringInputStream;
        int read(unsigned char* buffer, unsigned int count) override
        {
            // The byte is looked at only if one was read. A "!" becomes an error, reported as -1,
            // and so does the end of the text.
            return StringInputStream::read(buffer, count) > 0 && *buffer != '!' ? 1 : -1;
        }
    } stream("<r>a!</r>");

    EXPECT_FALSE(module.loadXMLFromStream(&stream));
    EXPECT_EQ(error(), "Unexpected end of stream at line 1: <r>a");
}

TEST(StringInputStream, StaysInsideItsText)
{
    // Zeroed, so that the two bytes read below form a terminated string.
    unsigned char buffer[8] = {};
    StringInputStream stream("abc");
    stream.seek(1);
    EXPECT_EQ(stream.read(buffer, 8), 2);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "bc");

    // A position beyond the end is clamped to the length, 3, where a read gives 0 bytes.
    stream.seek(100);
    EXPECT_EQ(stream.getCurrentSeekPosition(), 3u);
    EXPECT_EQ(stream.read(buffer, 8), 0);
}

} // namespace
