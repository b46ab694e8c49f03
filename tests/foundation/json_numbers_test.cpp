// Numbers of a JSON parse: the parser reads short plain decimals as it
// meets them; every number must still read as its text did before, bit for
// bit (strtod's reading of its first 127 bytes), and keep its text and kind.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

double strtodOf(const std::string& text)
{
    return std::strtod(text.substr(0, 127).c_str(), nullptr);
}

// The same text as an XML element's, whose number is read on demand.
double readOnDemand(const std::string& text)
{
    pelkXMLDoc xml;
    const std::string source = "<n>" + text + "</n>";
    EXPECT_TRUE(xml.parseXMLFromCString(source.c_str(), 0));
    double value = -1;
    EXPECT_TRUE(xml.getRootNode()->getValue(value));
    return value;
}

// Every number node of `doc`, in document order.
void numberNodes(pelkXMLNode* node, std::vector<pelkXMLNode*>& out)
{
    if (node->isJSONTypeSet()
        && (node->getJSONType() == pelkXMLNode::jsonInteger
            || node->getJSONType() == pelkXMLNode::jsonReal))
        out.push_back(node);
    for (pelkXMLNodeIterator it(node); !it.end(); it++)
        numberNodes(it.second(), out);
}

// Reads every number of `json` twice (the second read takes what the
// first kept) and checks it against `texts`, the number tokens in order.
void expectNumbersRead(const std::string& json, const std::vector<std::string>& texts)
{
    for (const bool inPlace : {true, false}) {
        pelkXMLDoc doc;
        // In place (a text with a length) and copied (length 0).
        ASSERT_TRUE(
            doc.parseJSONFromCString(json.c_str(), inPlace ? static_cast<long>(json.size()) : 0))
            << json;
        std::vector<pelkXMLNode*> nodes;
        numberNodes(doc.getRootNode(), nodes);
        ASSERT_EQ(nodes.size(), texts.size()) << json;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            EXPECT_EQ(nodes[i]->getXMLValue()->AsString(), text);
            const bool real = text.find_first_of(".eE") != std::string::npos;
            EXPECT_EQ(nodes[i]->getJSONType(),
                      real ? pelkXMLNode::jsonReal : pelkXMLNode::jsonInteger)
                << text;
            for (int read = 0; read < 2; ++read) {
                double value = -1;
                EXPECT_TRUE(nodes[i]->getValue(value)) << text;
                EXPECT_EQ(bitsOf(value), bitsOf(strtodOf(text))) << text;
                EXPECT_EQ(bitsOf(value), bitsOf(readOnDemand(text))) << text;
            }
        }
    }
}

TEST(JSONNumbers, ReadAsTheirTexts)
{
    const std::vector<std::string> tokens = {
        "0",
        "1.01",
        "2.5",
        "1000",
        "123.45",
        "-0",
        "-0.0",
        "-1.5",
        "-123.45",
        "1.",
        "-1.",
        "0.1",
        "2.675",
        "999999999999999",  // 15 digits, read by the parse
        "-999999999999999",
        "9999999999999999",     // 16: read on demand
        "9007199254740993",     // past 2^53, halfway between doubles
        "0.30000000000000004",  // 17 significant digits
        "123456789012345678901234567890",
        "00012.500",  // leading zeros, which JSON forbids but the parse keeps
        "0000000000000001",
        "1e5",
        "1.5e3",
        "-1.5E-2",
        "1e+300",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "1.7976931348623157e308",
        "2.2250738585072011e-308",
        std::string(200, '1'),  // past the getters' 127 bytes
        "1.2.3",                // not one number: read up to its second point
        "1-2",
        "--1",
        "-",
        "1e",
        "7.5e-",
    };
    std::string members = "{";
    std::string array = "[";
    for (size_t i = 0; i < tokens.size(); ++i) {
        members += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":" + tokens[i];
        array += (i ? "," : "") + tokens[i];
    }
    expectNumbersRead(members + "}", tokens);
    // An array's first element is its own node's value; the others are
    // nodes of their own.
    expectNumbersRead(array + "]", tokens);
    // Blanks after a number, and a number that ends the text.
    expectNumbersRead("[ 1.25 , -3\n,\t0.5\r]", {"1.25", "-3", "0.5"});
    expectNumbersRead("{\"a\":12.5", {"12.5"});
}

// The parse reads no byte past the text it is given: a number at its end
// is cut there, whether the text ends in its whole part, its point or its
// fraction, and a word's read or a byte's.
TEST(JSONNumbers, EndAtTheTextsEnd)
{
    const std::string buffer = "[12.34567,8.25,1234567.1234567,5]";
    for (size_t length = 2; length <= buffer.size(); ++length) {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(buffer.data(), static_cast<long>(length)));
        std::vector<pelkXMLNode*> nodes;
        numberNodes(doc.getRootNode(), nodes);
        std::string texts;
        for (pelkXMLNode* node : nodes) {
            const std::string text = node->getXMLValue()->AsString();
            texts += text + ",";
            double value = -1;
            EXPECT_TRUE(node->getValue(value)) << text;
            EXPECT_EQ(bitsOf(value), bitsOf(strtodOf(text))) << text;
        }
        std::string expected = buffer.substr(1, length - 1);
        if (expected.back() == ']')
            expected.pop_back();
        if (expected.back() != ',')
            expected += ',';
        EXPECT_EQ(texts, expected) << length;
    }
}

// Random numbers of every form (signs, up to 20 digits on each side of the
// point, exponents) in one array.
TEST(JSONNumbers, RandomNumbersReadAsStrtod)
{
    std::mt19937_64 random(7);
    const auto digitRun = [&random](int least, int most) {
        std::string run;
        const int n = least + static_cast<int>(random() % static_cast<uint64_t>(most - least + 1));
        for (int i = 0; i < n; ++i)
            run += static_cast<char>('0' + random() % 10);
        return run;
    };
    std::vector<std::string> tokens;
    std::string json = "[";
    for (int i = 0; i < 3000; ++i) {
        std::string text = (random() % 4 == 0 ? "-" : "") + digitRun(1, 20);
        if (random() % 2)
            text += "." + digitRun(0, 20);
        if (random() % 5 == 0)
            text +=
                std::string(random() % 2 ? "e" : "E") + (random() % 2 ? "-" : "") + digitRun(1, 3);
        json += (i ? "," : "") + text;
        tokens.push_back(text);
    }
    expectNumbersRead(json + "]", tokens);
}

// A number the parse read reads as its node's text after every edit that
// changes the text, the node's slot or its document: never the parse's
// value once the text is another, nor a double where a value type says
// the node holds none.
TEST(JSONNumbers, ParsedNumbersFollowEdits)
{
    for (const std::string number : {"5", "-0", ".5", "-.5", "0.", "00012", "123456789012345"}) {
        std::string json = "{";
        for (const char* key : {"a", "b", "c", "d", "e", "f"})
            json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":" + number;
        auto doc = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(doc->parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
        pelkXMLNode* root = doc->getRootNode();
        const auto expectReadsItsText = [&number](pelkXMLNode* node) {
            double value = -1;
            EXPECT_TRUE(node->getValue(value)) << number;
            EXPECT_EQ(bitsOf(value), bitsOf(strtodOf(node->getXMLValue()->AsString()))) << number;
        };
        pelkXMLNode* a = root->find("a");
        expectReadsItsText(a);
        a->setXMLValue(pelkQuickString("7.5", false));
        expectReadsItsText(a);
        pelkXMLNode* b = root->find("b");
        expectReadsItsText(b);
        ASSERT_TRUE(b->setValue("3.25", true));
        expectReadsItsText(b);
        pelkXMLNode* c = root->find("c");
        ASSERT_NE(c->createChildNode("x", "9"), nullptr);
        expectReadsItsText(c);
        pelkXMLNode* d = root->find("d");
        d->setValueType(pelkQuickString("string", false));
        double value = -1;
        EXPECT_FALSE(d->getValue(value)) << number;
        d->setValueType(pelkQuickString("double", false));
        expectReadsItsText(d);
        pelkXMLNode* e = root->find("e");
        e->setAttribute("k", "v");
        expectReadsItsText(e);
        // Integer reads take the text, not the double.
        pelkXMLNode* f = root->find("f");
        long whole = -1;
        EXPECT_TRUE(f->getValue(whole));
        EXPECT_EQ(whole, std::strtol(number.c_str(), nullptr, 10)) << number;
        // A copy, and the node itself moved to a document that outlives
        // the parsed one.
        pelkXMLDoc other;
        pelkXMLNode* top = other.setRootNode(other.createNode(f, false));
        expectReadsItsText(top);
        ASSERT_TRUE(other.moveNodes(f));
        f->remove();
        top->childAdd(f);
        doc.reset();
        expectReadsItsText(f);
        EXPECT_EQ(f->getXMLValue()->AsString(), number);
    }
}

}  // namespace
