/*
 * Checks the store through its public calls: put returns an address, take consumes it, and kept
 * shows what remains. The cases cover single use, malformed addresses, the form of the ids, and
 * eviction by count and by bytes. Each test builds its own store, so counts start at zero.
 */
#include "shell/preview_store.h"

#include <gtest/gtest.h>

#include <set>

namespace vy::shell {
namespace {

TEST(PreviewStore, AnAddressIsAnsweredOnceWithItsDocument) {
  PreviewStore store;
  auto a = store.put("<p>a</p>");
  auto b = store.put("<p>b</p>");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(a->starts_with("vyagent://preview/")) << *a;
  EXPECT_NE(*a, *b);
  // The newer document is taken first, so lookup goes by id and not by queue order.
  EXPECT_EQ(store.take(*b + "?reload#top"), "<p>b</p>");  // a query or fragment names the same document
  EXPECT_EQ(store.take(*b), std::nullopt);                  // one time only
  EXPECT_EQ(store.take(*a), "<p>a</p>");
  EXPECT_EQ(store.kept(), 0u);
}

TEST(PreviewStore, AddressesThatNameNoDocumentAnswerNothing) {
  PreviewStore store;
  auto a = store.put("<p>a</p>");
  ASSERT_TRUE(a.ok());
  std::string id = a->substr(a->rfind('/') + 1);
  // Each address spoils one thing around a real id: the origin, the slash after it, or the length
  // of what follows.
  for (const std::string& url : {"vyagent://localhost/" + id, "vyagent://preview" + id, "vyagent://previewx/" + id,
                                 "vyagent://preview/" + id.substr(1), "vyagent://preview/" + id + "0",
                                 "vyagent://preview/../" + id, std::string("vyagent://preview/")})
    EXPECT_EQ(store.take(url), std::nullopt) << url;
  // The failed lookups must not use up the document.
  EXPECT_EQ(store.kept(), 1u);
}

TEST(PreviewStore, IdsAreRandomAndUnpredictable) {
  PreviewStore store;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto url = store.put("x");
    ASSERT_TRUE(url.ok());
    std::string id = url->substr(url->rfind('/') + 1);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // Ids of evicted documents stay in this set, so a repeat is noticed even though the store
    // holds only eight.
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(PreviewStore, KeepsBoundedCountAndBytesDroppingTheOldest) {
  PreviewStore store;
  std::vector<std::string> urls;
  // Eleven puts against a limit of 8 drop documents 0, 1 and 2, so urls[3] is the oldest one left.
  for (std::size_t i = 0; i < PreviewStore::kMaxKept + 3; ++i) urls.push_back(*store.put(std::to_string(i)));
  EXPECT_EQ(store.kept(), PreviewStore::kMaxKept);
  EXPECT_EQ(store.take(urls[2]), std::nullopt);  // dropped, oldest first
  EXPECT_EQ(store.take(urls[3]), "3");
  EXPECT_EQ(store.take(urls.back()), std::to_string(PreviewStore::kMaxKept + 2));

  // Two documents of the largest size fill the byte budget: a third pushes the first out.
  PreviewStore big;
  std::string doc(PreviewStore::kMaxDocument, 'x');
  // At 32 MiB each, the third would make 96 MiB; dropping the first leaves exactly 64, which the
  // limit allows.
  auto first = big.put(doc), second = big.put(doc), third = big.put(doc);
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(big.kept(), 2u);
  EXPECT_EQ(big.take(*first), std::nullopt);
  EXPECT_TRUE(big.take(*third).has_value());

  // One byte more than the largest document is refused, and nothing is dropped for it.
  auto refused = big.put(std::string(PreviewStore::kMaxDocument + 1, 'x'));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("too large"), std::string::npos) << refused.error();
  // Only the second is held by now, and 32 MiB plus the refused 32 MiB and one byte exceeds 64
  // MiB: evicting before the size check would have lost it.
  EXPECT_TRUE(big.take(*second).has_value());
}

}  // namespace
}  // namespace vy::shell
