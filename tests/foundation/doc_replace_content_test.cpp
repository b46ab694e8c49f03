// A node's content replaced by parsed text (operator=) that the caller
// frees afterwards: no node the document lists may still read that text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "tests/foundation/doc_test_support.h"

namespace {

// Text of two top-level elements (the second closed or not) makes nodes
// besides the content taken; whatever becomes of them, none names the
// caller's bytes once the replacement returns.
TEST(NodeContentReplace, NodesAfterTheRootDoNotBorrowTheCallersText)
{
    for (const char* after : {"<second>", "<second/>", "<second>t</second>"}) {
        SCOPED_TRACE(after);
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseXMLFromCString("<r><a>x</a></r>", 0));
        pelkXMLNode* a = doc.getRootNode()->childAt(0);
        std::string text = std::string("<first/>") + after;
        *a = text.c_str();              // which element becomes the content is the parser's choice
        text.assign(text.size(), 'Z');  // the caller reuses its buffer
        for (const std::string& name : listedNames(doc))
            EXPECT_EQ(name.find('Z'), std::string::npos) << name;
    }
}

}  // namespace
