/*
 * Exercises a linked list of untyped pointers whose own object is the first cell, so removing the
 * first item moves the second one into the list object. The tests change a list and then call
 * checked, which walks the cells and compares the walk with the cached count and last node; an
 * append after a removal or merge shows that the last node is still right. Further cells come from
 * the list or are lent by the items themselves, and a lent cell must be unlinked before its item
 * dies. Items are compared by address and belong to the tests.
 */
#include "foundation/doc/pelk_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the addresses are used, as ten distinct items.
int item[10];
void* p(int i) { return &item[i]; }

// The list's items in order; fails the test when the cached count or last
// node disagree with a walk.
std::vector<void*> checked(pelkArray& list)
{
    std::vector<void*> items;
    pelkArray* last = &list;
    for (pelkArray* cell = &list; cell; cell = cell->getNext()) {
        // An empty list still has its one cell, the object itself, with a null item.
        if (cell->getItem())
            items.push_back(cell->getItem());
        last = cell;
    }
    EXPECT_EQ(list.lastElement(), last);
    EXPECT_EQ(list.length(), static_cast<int>(items.size()));
    return items;
}

TEST(PelkArray, AppendAtAndCount)
{
    pelkArray list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.at(0), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.push_back(p(i)), p(i));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(0), p(1), p(2), p(3)}));
    // A negative index gives the first item, one past the end gives null.
    EXPECT_EQ(list.at(-3), p(0));
    EXPECT_EQ(list.at(3), p(3));
    EXPECT_EQ(list.at(4), nullptr);
    list.clear();
    EXPECT_TRUE(checked(list).empty());
}

TEST(PelkArray, InsertAt)
{
    pelkArray list;
    EXPECT_NE(list.insertAt(0, p(1)), nullptr);
    EXPECT_EQ(checked(list), (std::vector<void*>{p(1)}));
    EXPECT_NE(list.insertAt(list.length(), p(3)), nullptr);
    EXPECT_NE(list.insertAt(0, p(0)), nullptr);
    EXPECT_NE(list.insertAt(2, p(2)), nullptr);
    // An index past the end appends, and the push_back below lands behind it only if the cached
    // last node moved along.
    EXPECT_NE(list.insertAt(99, p(4)), nullptr);
    EXPECT_EQ(checked(list), (std::vector<void*>{p(0), p(1), p(2), p(3), p(4)}));
    list.push_back(p(5));
    EXPECT_EQ(checked(list).back(), p(5));
}

TEST(PelkArray, EraseAndPop)
{
    pelkArray list;
    list.push_back(p(0));
    list.push_back(p(1));
    list.erase(p(0));
    list.push_back(p(2));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(1), p(2)}));
    // Removes the last cell, so the cached last node must step back to the one holding p(1).
    list.erase(p(2));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(1)}));
    // An item that is not in the list changes nothing.
    list.erase(p(7));
    EXPECT_EQ(list.pop_front(), p(1));
    EXPECT_TRUE(checked(list).empty());
    EXPECT_EQ(list.pop_front(), nullptr);
    list.push_back(p(3));
    list.push_back(p(4));
    list.push_back(p(5));
    list.deleteItem(p(4));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(3), p(5)}));
    list.erase(p(5));
    list.push_back(p(6));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(3), p(6)}));
}

TEST(PelkArray, MergeAppend)
{
    pelkArray empty, one;
    one.push_back(p(1));
    // Moves the items over and leaves the other list empty but usable, as the later push_back on
    // three shows.
    EXPECT_TRUE(empty.mergeAppend(one));
    empty.push_back(p(2));
    EXPECT_EQ(checked(empty), (std::vector<void*>{p(1), p(2)}));
    EXPECT_TRUE(checked(one).empty());

    pelkArray three;
    for (int i = 3; i < 6; ++i)
        three.push_back(p(i));
    EXPECT_TRUE(empty.mergeAppend(three));
    EXPECT_EQ(checked(empty), (std::vector<void*>{p(1), p(2), p(3), p(4), p(5)}));
    EXPECT_TRUE(checked(three).empty());
    three.push_back(p(9));
    EXPECT_EQ(checked(three), (std::vector<void*>{p(9)}));
    EXPECT_TRUE(empty.mergeAppend(one));  // empty other: nothing changes
    EXPECT_EQ(checked(empty).size(), 5u);
}

TEST(PelkArray, MergeInsert)
{
    pelkArray list;
    list.push_back(p(4));
    list.push_back(p(5));
    // Handed over to mergeInsert: the test neither uses nor deletes it afterwards.
    auto* front = new pelkArray;
    front->push_back(p(1));
    front->push_back(p(2));
    EXPECT_TRUE(list.mergeInsert(front));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(1), p(2), p(4), p(5)}));

    auto* single = new pelkArray;
    single->push_back(p(0));
    EXPECT_TRUE(list.mergeInsert(single));
    list.push_back(p(6));
    EXPECT_EQ(checked(list), (std::vector<void*>{p(0), p(1), p(2), p(4), p(5), p(6)}));

    pelkArray empty;
    auto* into = new pelkArray;
    into->push_back(p(7));
    EXPECT_TRUE(empty.mergeInsert(into));
    EXPECT_TRUE(empty.mergeInsert(new pelkArray));
    EXPECT_EQ(checked(empty), (std::vector<void*>{p(7)}));
    EXPECT_FALSE(empty.mergeInsert(nullptr));

    // With one item the last node is the list object itself. Once 6 and 7 go in front, 8 sits in
    // another cell, and 9 follows it only if the last node was updated.
    pelkArray oneItem;
    oneItem.push_back(p(8));
    auto* two = new pelkArray;
    two->push_back(p(6));
    two->push_back(p(7));
    EXPECT_TRUE(oneItem.mergeInsert(two));
    oneItem.push_back(p(9));
    EXPECT_EQ(checked(oneItem), (std::vector<void*>{p(6), p(7), p(8), p(9)}));
}

// An item that lends the cell linking it, as a document node does.
struct Lender {
    pelkArray cell;
};

TEST(PelkArray, LentCellsAreLinkedAndGivenBack)
{
    // Declared before the list, so the cells outlive it.
    Lender lenders[4];
    pelkArray list;
    for (Lender& lender : lenders)
        EXPECT_EQ(list.push_back(&lender, &lender.cell), &lender);
    EXPECT_TRUE(lenders[0].cell.isFreeCell());  // the first item sits in the list object
    EXPECT_FALSE(lenders[3].cell.isFreeCell());
    EXPECT_EQ(checked(list).size(), 4u);
    list.erase(&lenders[2]);
    EXPECT_TRUE(lenders[2].cell.isFreeCell());
    list.erase(&lenders[0]);  // the second item moves into the list object
    EXPECT_TRUE(lenders[1].cell.isFreeCell());
    list.push_back(p(0));  // a cell of the list's own after a lent one
    EXPECT_EQ(checked(list), (std::vector<void*>{&lenders[1], &lenders[3], p(0)}));
    list.push_back(&lenders[2], &lenders[2].cell);  // a given-back cell lends again
    // The next item, lenders[3], moves into the list object, which frees the cell it lent.
    EXPECT_EQ(list.pop_front(), &lenders[1]);
    EXPECT_TRUE(lenders[3].cell.isFreeCell());
    EXPECT_EQ(checked(list), (std::vector<void*>{&lenders[3], p(0), &lenders[2]}));
    list.clear();
    EXPECT_TRUE(lenders[2].cell.isFreeCell());
    EXPECT_TRUE(checked(list).empty());
}

// Using an item may free it, and the cell it lent with it: drain lets the
// cell go first.
TEST(PelkArray, DrainGivesALentCellBackBeforeUsingItsItem)
{
    pelkArray list;
    // The first item sits in the list object; the other two are linked through the cells they
    // lend.
    for (int i = 0; i < 3; ++i) {
        auto* lender = new Lender;
        list.push_back(lender, &lender->cell);
    }
    int used = 0;
    list.drain([&](void* item) {
        ++used;
        delete static_cast<Lender*>(item);
    });
    EXPECT_EQ(used, 3);
    EXPECT_TRUE(checked(list).empty());
}

TEST(PelkArray, OwnCellsFreeTheListFromItsLenders)
{
    pelkArray list;
    auto* a = new Lender;
    auto* b = new Lender;
    list.push_back(p(0));
    list.push_back(a, &a->cell);
    list.push_back(p(1));
    list.push_back(b, &b->cell);
    // Swaps the lent cells for cells of the list's own; items and order stay.
    EXPECT_TRUE(list.ownCells());
    EXPECT_TRUE(a->cell.isFreeCell());
    EXPECT_TRUE(b->cell.isFreeCell());
    EXPECT_EQ(checked(list), (std::vector<void*>{p(0), a, p(1), b}));
    delete a;
    delete b;
    // a and b are already deleted, so the list may only compare their addresses, not read through
    // them.
    for (int i = 0; i < 4; ++i)
        list.erase(list.getItem());  // walks and frees only its own cells
    EXPECT_TRUE(checked(list).empty());

    // Lenders that die with the list: it forgets them without a visit.
    auto* c = new Lender;
    list.push_back(p(2));
    list.push_back(c, &c->cell);
    // Empties the whole list, p(2) included, and leaves no link into c before it is deleted.
    list.forgetLentCells();
    delete c;
    EXPECT_TRUE(checked(list).empty());
}

}  // namespace
