// A document's clear frees most parsed nodes by slab, without reading their
// cold parts: every way a parsed node's texts come to own their bytes must
// still free those bytes, nodes made on a thread that has ended go back
// from another, and the pool's give-back at the end of a large parse leaves
// every block that other threads take meanwhile whole. Labelled concurrency
// so that it also runs where the pool is on (the ThreadSanitizer build).
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DOC_CLEAR_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DOC_CLEAR_TEST_SANITIZER_HEAP 1
#endif
#ifdef DOC_CLEAR_TEST_SANITIZER_HEAP
// The sanitizers' allocator count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"
#include "tests/support/temp_home.h"

namespace {

size_t heapBytesInUse()
{
#ifdef DOC_CLEAR_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A JSON text of over four slabs of nodes: a list of short strings, one of
// them `big`, and a list of objects whose keys hold escapes, an attribute
// and a text.
std::string manyNodes(const std::string& big)
{
    std::string text = "{\"a\":[";
    for (int i = 0; i < 5000; ++i)
        text += (i ? ",\"" : "\"") + std::string(i == 2500 ? big : "v") + "\"";
    text += "],\"o\":[";
    for (int i = 0; i < 200; ++i)
        text +=
            std::string(i ? "," : "") + R"({"k\u0065y":"x","@at":"y","q":{"#text":"t"},"n":12.5})";
    text += "]}";
    return text;
}

// Each edit gives a parsed node (or one it names) texts of its own; the
// document's clear, or the caller for a node it took out, must free them.
struct Edit {
    const char* what;
    void (*apply)(pelkXMLDoc& doc, pelkXMLNode* node, const std::string& big);
};

const std::string& tempHomeFile()
{
    static TempHome* const home = new TempHome;  // one for the process's tests
    static const std::string path = [] {
        std::string file = home->file("loaded.xml");
        std::ofstream(file) << "<l><m>" << std::string(100000, 'm') << "</m></l>";
        return file;
    }();
    return path;
}

const Edit edits[] = {
    {"setValue(double)",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string&) { node->setValue(0.125 + 1e-9); }},
    {"setValue(long)",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string&) { node->setValue(123456789L); }},
    {"setValue(const char*)", [](pelkXMLDoc&, pelkXMLNode* node,
                                 const std::string& big) { node->setValue(big.c_str(), true); }},
    {"operator<<",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string& big) { *node << big + "<&>"; }},
    {"setXMLValue of a borrowed text",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string& big) {
         node->setXMLValue(pelkQuickString(big.c_str(), false));
     }},
    {"replaced by parsed text, names swapped",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string& big) {
         EXPECT_TRUE(*node =
                         ("<" + big.substr(0, 5000) + ">" + big + "</" + big.substr(0, 5000) + ">")
                             .c_str());
     }},
    {"kept by a caller across the clear",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string&) {
         node->retain();  // the clear makes it own its texts; deleted after it
     }},
    {"to another document and back",
     [](pelkXMLDoc& doc, pelkXMLNode* node, const std::string&) {
         pelkXMLDoc other;
         node->setXMLDoc(&other);
         node->setXMLDoc(&doc);
     }},
    {"moved to another document and back",
     [](pelkXMLDoc& doc, pelkXMLNode* node, const std::string&) {
         pelkXMLDoc other;
         EXPECT_TRUE(other.moveNodes(node));
         EXPECT_TRUE(doc.moveNodes(node));
     }},
    {"a copy made in the document",
     [](pelkXMLDoc& doc, pelkXMLNode* node, const std::string&) {
         EXPECT_TRUE(doc.getRootNode()->childAdd(doc.createNode(node, false)));
     }},
    {"a file loaded in its place",
     [](pelkXMLDoc&, pelkXMLNode* node, const std::string&) {
         EXPECT_NE(node->loadParseAndReplace(tempHomeFile()), nullptr);
     }},
};

// Parse after parse into the same document, each edit applied to the big
// value's node: nothing stays on the heap once the document is cleared
// (a kept node once its caller deletes it), and the nodes of other
// documents' parses never lose their texts.
TEST(DocClearSlabs, EveryEditThatCopiesATextIsFreedByTheClear)
{
    const std::string big(100000, 'b');
    const std::string text = manyNodes(big);
    pelkXMLDoc doc;
    pelkXMLDoc bystander;  // its slabs are carved between the others'
    ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    doc.clear();  // the heap's first growth is not counted
    (void)tempHomeFile();
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const size_t before = heapBytesInUse();
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
            ASSERT_TRUE(bystander.parseJSONFromCString(R"({"b":["w","w"]})", 0));
            pelkXMLNode* node = doc.find("a[2501]");
            ASSERT_TRUE(node->found());
            edit.apply(doc, node, big);
            const bool kept = node->getRefCount() > 1;
            doc.clear();
            if (kept) {
                EXPECT_EQ(node->getXMLValue()->AsString(), big);
                EXPECT_EQ(node->release(), 0);
                delete node;
            }
            EXPECT_EQ(bystander.find("b[1]")->getValue(), "w");
        }
        EXPECT_LT(heapBytesInUse(), before + 16 * 1024);
    }
}

// Parsed keys with escapes, attributes and text keys among thousands of
// plain nodes, and edits of a text key's value and of an attribute: cleared again and again, the
// heap stays where it was.
TEST(DocClearSlabs, ParsedNodesWithTextsOfTheirOwnAreFreed)
{
    const std::string text = manyNodes("v");
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    ASSERT_EQ(doc.find("o[3]")->childAt(0)->getNodeName()->AsString(),
              "k\\u0065y");  // kept as read
    ASSERT_EQ(doc.find("o[3]/q")->getValue(), "t");
    ASSERT_EQ(doc.find("o[3]")->getAttribute("at", ""), "y");
    doc.clear();
    const size_t before = heapBytesInUse();
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
        doc.find("o[7]/q")->setValue(std::string(5000, 'q'), true);
        doc.find("o[9]")->setAttribute("at", std::string(5000, 'a').c_str());
        doc.clear();
    }
    EXPECT_LT(heapBytesInUse(), before + 16 * 1024);
}

// Nodes moved out to another document share their slabs with the ones
// left behind: whichever document is cleared first, the other's nodes stay
// whole, and once both are cleared nothing stays on the heap.
TEST(DocClearSlabs, SlabsSharedWithAnotherDocumentGoBackOnceBothClear)
{
    const std::string big(100000, 'b');
    const std::string text = manyNodes(big);
    pelkXMLDoc doc, other;
    ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    doc.clear();  // the heap's first growth is not counted
    const size_t before = heapBytesInUse();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
        pelkXMLNode* moved = doc.find("o[100]");
        ASSERT_TRUE(other.moveNodes(doc.find("a[2501]")));
        ASSERT_TRUE(other.moveNodes(moved));
        pelkXMLDoc& first = round % 2 ? doc : other;
        pelkXMLDoc& second = round % 2 ? other : doc;
        first.clear();
        // Takes the slabs the clear gave back, newest first: none of the
        // other document's.
        pelkXMLDoc scratch;
        ASSERT_TRUE(scratch.parseJSONFromCString(text.c_str(), 0));
        if (&second == &other) {
            EXPECT_EQ(other.getNodes().length(), 5);  // the value, the object and its 3 keys
            EXPECT_EQ(moved->find("q")->getValue(), "t");
        } else {
            EXPECT_EQ(doc.find("a[2502]")->getValue(), "v");
        }
        second.clear();
    }
    EXPECT_LT(heapBytesInUse(), before + 16 * 1024);
    EXPECT_EQ(doc.getNodes().length(), 0);
}

// Documents parsed on threads that end before the documents are cleared
// and deleted on another: every slab goes back (blocks freed on a thread
// other than their carver's), and the pool holds no more than before.
TEST(DocClearSlabs, DocumentsOfEndedThreadsAreFreedElsewhere)
{
    const std::string text = manyNodes("v");
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<pelkXMLDoc>> docs(4);
        std::vector<std::thread> threads;
        for (auto& doc : docs)
            threads.emplace_back([&doc, &text] {
                doc = std::make_unique<pelkXMLDoc>();
                EXPECT_TRUE(doc->parseJSONFromCString(text.c_str(), 0));
                doc->find("a[10]")->retain();  // kept past the clear below
            });
        for (std::thread& thread : threads)
            thread.join();
        for (auto& doc : docs) {
            pelkXMLNode* kept = doc->find("a[10]");
            doc->clear();
            EXPECT_EQ(kept->getValue(), "v");
            EXPECT_EQ(kept->release(), 0);
            delete kept;
            doc.reset();
        }
    }
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_LE(pelkDocPool::residentBytes(), before + pelkDocPool::keptEmptyBytes);
}

// Large parses on two threads at once, each ending with the give-back of
// the untaken slabs of the regions in use, while a third thread parses
// small replies and frees documents the others made: every document reads
// back whole, and once all are gone the pool's regions go back.
TEST(DocClearSlabs, GiveBackAtLargeParsesEndsWhileOthersTakeSlabs)
{
    std::string large = "{\"list\":[";
    for (int i = 0; i < 60000; ++i)
        large += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"s\":\"x\"}";
    large += "]}";
    ASSERT_GT(large.size(), size_t(1) << 20);  // a text large enough to be mapped
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    std::atomic<bool> stop{false};
    std::atomic<pelkXMLDoc*> handOver{nullptr};
    auto check = [](pelkXMLDoc& doc) {
        EXPECT_EQ(doc.find("list[60000]/id")->getValue(), "59999");
        EXPECT_EQ(doc.find("list[1234]/s")->getValue(), "x");
    };
    auto parser = [&] {
        for (int round = 0; round < 4; ++round) {
            auto doc = std::make_unique<pelkXMLDoc>();
            ASSERT_TRUE(doc->parseJSONFromCString(large.c_str(), static_cast<long>(large.size())));
            check(*doc);
            // Freed by the other thread, or here when it has not taken the last.
            if (pelkXMLDoc* left = handOver.exchange(doc.release()))
                delete left;
        }
    };
    std::thread small([&] {
        while (!stop.load()) {
            pelkXMLDoc doc;
            EXPECT_TRUE(doc.parseJSONFromCString(R"({"a":[1,2,3],"b":"c"})", 0));
            EXPECT_EQ(doc.find("a[3]")->getValue(), "3");
            if (pelkXMLDoc* taken = handOver.exchange(nullptr)) {
                check(*taken);
                delete taken;
            }
        }
    });
    std::thread first(parser), second(parser);
    first.join();
    second.join();
    stop = true;
    small.join();
    delete handOver.exchange(nullptr);
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_LE(pelkDocPool::residentBytes(), before + pelkDocPool::keptEmptyBytes);
}

}  // namespace
