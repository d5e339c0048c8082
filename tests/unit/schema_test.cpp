// The format's schema and the reference written from it: the schema names the
// same item kinds the loader reads, and docs/FORMAT.md is what qvtool writes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "loader/item_readers.h"
#include "support/process.h"
#include "tool/reference.h"
#include "tool/schema.h"

namespace qv {
namespace {

TEST(Schema, NamesTheItemKindsTheLoaderReads) {
    std::set<std::string> loader;
    for (const ItemType& t : kItemTypes) loader.insert(t.name);
    std::set<std::string> schema_items;
    for (const schema::Item& i : schema::items()) {
        if (i.table != schema::Table::none) schema_items.insert(i.name);
    }
    EXPECT_EQ(schema_items, loader);
    // Tracks: every name beginning with "Track".
    ASSERT_NE(schema::find_item("Track7"), nullptr);
    EXPECT_EQ(std::string(schema::find_item("Track7")->name), "Track");
    EXPECT_NE(item_reader_for("Track7"), nullptr);
    EXPECT_EQ(schema::find_item("Materials"), nullptr);
    for (const schema::Item& i : schema::items()) {
        if (i.table == schema::Table::none) continue;
        EXPECT_EQ(schema::item_of_table(i.table), &i) << i.name;
    }
}

TEST(Schema, TheCommittedReferenceIsTheGeneratedOne) {
    const std::string committed = qvtest::read_file(std::string(QV_SOURCE_DIR) + "/docs/FORMAT.md");
    // Checked-out files may have CRLF line ends on Windows.
    std::string normalised;
    for (const char c : committed) {
        if (c != '\r') normalised += c;
    }
    EXPECT_TRUE(normalised == format_reference())
        << "docs/FORMAT.md differs from what the program writes: run "
           "build/bin/qvtool reference > docs/FORMAT.md";
}

}  // namespace
}  // namespace qv
