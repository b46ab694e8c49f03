// Path queries and navigation over the document tree. A lookup never
// returns null: the not-found node stands for "nothing", and every lookup
// on it fails again, so callers chain lookups without checks.
#include <cstdlib>
#include <cstring>

#include "foundation/doc_document.h"
#include "foundation/doc_iterator.h"

namespace {

// Tries the text after each colon, so the name a:b:c answers to b:c and to c. The whole name is
// not tried here; nodeNameEquals does that first.
bool localNameEquals(const pelkQuickString& name, const pelkQuickString& step) {
    for (int32_t i = 0; i < name.length; ++i) {
        if (name.data[i] != ':') continue;
        pelkQuickString local;
        local.borrow(name.data + i + 1, name.length - i - 1);
        if (local == step) return true;
    }
    return false;
}

// One step of a path: its name, and a position or an attribute test.
struct Step {
    pelkQuickString name;
    // Counts from 1 among matching children. It stays 1 with an attribute test, so the first child
    // that passes is taken.
    int position = 1;
    bool attributeTest = false;
    pelkQuickString attributeName;
    pelkQuickString attributeValue;
    const char* after = nullptr;  // just past the step's predicate

    // False for a malformed predicate.
    bool read(const char* p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '[') ++end;
        name.borrow(p, static_cast<int32_t>(end - p));
        after = end;
        if (*end != '[') return true;
        const char* q = end + 1;
        if (!*q) return false;
        if (*q == '@') {
            const int used = pelkXMLDoc::getAttributeFromCString(attributeName, attributeValue, q + 1, true);
            if (used <= 0 || q[1 + used] != ']') return false;
            attributeTest = true;
            // The next slash is sought from here on, so one inside the attribute value does not
            // split the step.
            after = q + 1 + used + 1;
            return true;
        }
        // Text that is not a number gives 0, and since counting starts at 1, such a step matches
        // no child.
        position = std::atoi(q);
        const char* close = std::strchr(q, ']');
        if (!close) return false;
        after = close + 1;
        return true;
    }

    bool matches(pelkXMLNode* node) const {
        if (!node->nodeNameEquals(name, true)) return false;
        if (!attributeTest) return true;
        const pelkQuickString* stored = node->getEncodedAttributeValue(attributeName);
        return stored && *stored == attributeValue;
    }
};

}  // namespace

bool pelkXMLNode::nodeNameEquals(const pelkQuickString& step, bool localNames) const {
    if (nodeName == step || nameAttribute == step) return true;
    if (!localNames) return false;
    return localNameEquals(nodeName, step) || localNameEquals(nameAttribute, step);
}

bool pelkXMLNode::nodeNameEquals(const char* step, bool localNames) const {
    return nodeNameEquals(pelkQuickString(step ? step : "", false), localNames);
}

// Walks the path step by step, moving current on each match. The recursive calls for a // search
// set deep, which lets an unmatched step be looked for further down. A null or empty path finds
// nothing.
pelkXMLNode* pelkXMLNode::find(const char* path, bool deep) {
    pelkXMLNode* const none = returnNotFound();
    if (!path || !*path || notFound()) return none;
    pelkXMLNode* current = this;
    const char* p = path;
    // A single leading slash starts at the topmost node, and the first name must be that node's
    // own: /doc/a checks doc against the top, then goes on with a.
    if (p[0] == '/' && p[1] != '/') {
        while (current->parentNode) current = current->parentNode;
        ++p;
        if (!*p) return current;
        const char* slash = std::strchr(p, '/');
        pelkQuickString first;
        first.borrow(p, static_cast<int32_t>(slash ? slash - p : std::strlen(p)));
        if (!current->nodeNameEquals(first, true)) return none;
        if (!slash) return current;
        p = slash + 1;
    }
    bool descendant = false;
    if (p[0] == '/' && p[1] == '/') {
        descendant = true;
        p += 2;
    }
    bool matched = false;
    while (*p) {
        // Cleared for each step, so when the loop runs to its end the last step alone decides the
        // result.
        matched = false;
        while (p[0] == '.' && p[1] == '/') p += 2;
        if (p[0] == '.' && p[1] == '.') {
            current = current->parentNode;
            if (!current) return none;
            p += 2;
            if (*p == '/') ++p;
        }
        Step step;
        if (!step.read(p)) return none;
        // A plain step may name the node the search already stands on, so on a node called a, both
        // a/b and b reach its child b. This is tried before the children, and [1] counts as plain.
        if (step.position == 1 && !step.attributeTest && current->nodeNameEquals(step.name, true)) {
            matched = true;
        } else {
            int count = 0;
            for (pelkArray* cell = &current->children; cell; cell = cell->getNext()) {
                auto* child = static_cast<pelkXMLNode*>(cell->getItem());
                // The order of the tests matters: count rises only for children that match, so
                // item[2] is the second item, not the second child.
                if (!child || !step.matches(child) || ++count != step.position) continue;
                current = child;
                matched = true;
                // Ends the search inherited from a caller, so later steps no longer look through
                // deeper levels. A leading // in this call keeps its own flag.
                deep = false;
                break;
            }
        }
        if (matched || (!descendant && !deep)) {
            // An unmatched step is passed over; C stays where it was.
            const char* slash = std::strchr(step.after, '/');
            p = slash ? slash + 1 : step.after + std::strlen(step.after);
            continue;
        }
        for (pelkArray* cell = &current->children; cell; cell = cell->getNext()) {
            auto* child = static_cast<pelkXMLNode*>(cell->getItem());
            if (!child) continue;
            // The child gets the path from the unmatched step on and searches its whole subtree
            // before the next child is tried, so the first hit in depth-first order wins.
            pelkXMLNode* found = child->find(p, true);
            if (!found->notFound()) return found;
        }
        return none;
    }
    return matched ? current : none;
}

pelkXMLNode* pelkXMLNode::findFromRoot(const char* path) {
    if (notFound()) return this;
    if (xmlDoc) return xmlDoc->find(path);
    pelkXMLNode* top = this;
    while (top->parentNode) top = top->parentNode;
    return top->find(path, false);
}

// Scans the parent's children from the start until it has passed this node, so a call takes longer
// the later the node stands. A null or empty name accepts any sibling.
pelkXMLNode* pelkXMLNode::nextSibling(const char* name) {
    pelkXMLNode* const none = returnNotFound();
    if (notFound() || !parentNode) return none;
    const bool any = !name || !*name;
    bool seen = false;
    for (pelkArray* cell = &parentNode->children; cell; cell = cell->getNext()) {
        auto* sibling = static_cast<pelkXMLNode*>(cell->getItem());
        if (!sibling) continue;
        if (!seen) {
            seen = sibling == this;
            continue;
        }
        if (any || sibling->nodeNameEquals(name, true)) return sibling;
    }
    return none;
}

// The position is zero-based, and cells without an item are counted too.
int pelkXMLNode::getNodeChildPosition() const {
    if (!parentNode || notFound()) return -1;
    int position = 0;
    for (pelkArray* cell = &parentNode->children; cell; cell = cell->getNext(), ++position)
        if (cell->getItem() == this) return position;
    return -1;
}

std::string pelkXMLNode::getPath() const {
    std::string path;
    for (const pelkXMLNode* node = this; node && !node->notFound(); node = node->parentNode)
        path.insert(0, node->nodeName.AsString());
    return path;
}

bool pelkXMLNode::getFirstAttributeOf(const char* first, const char* second, std::string& out) {
    if (notFound()) return false;
    // Decoded into a local first, so out keeps its old content when neither name yields a value.
    std::string value;
    if ((first && decodeAttribute(value, first)) || (second && decodeAttribute(value, second))) {
        out = value;
        return true;
    }
    return false;
}

std::string pelkXMLNode::getAttributeOrChildValue(const char* name) {
    if (notFound() || !name) return {};
    if (attributes.find(name)) return getAttribute(name, "");
    // The name is read as a path, and find tries the node itself first, so a name equal to the
    // node's own gives this node's value.
    return find(name, false)->getValue();
}

pelkXMLNode* pelkXMLDoc::find(const char* path) {
    return rootNode ? rootNode->find(path, false) : pelkXMLNode::returnNotFound();
}
