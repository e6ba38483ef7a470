#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

uint8_t kRecord = HashEntryRecord;

void *Put(HashTable *t, std::string_view key, std::string_view value, uint32_t hash = 0) {
  return HashSet(t, &kRecord, key, value.data(), static_cast<uint32_t>(value.size()), hash);
}

std::string Bytes(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

struct ErrorStateReset {
  ~ErrorStateReset() {
    AbortFlag = 0;
    LastErrorCode = 0;
    PlatformHeapFailCountdown = 0;
  }
};

}  // namespace

TEST(HashText31, KnownValues) {
  struct Row {
    const char *text;
    uint32_t hash;
  } rows[] = {
      {"", 0},
      {"A", 65},
      {"AB", 65 * 31 + 66},
      {"\xFF", 255},                     // bytes count as unsigned
      {"QUORVELIN_KEYWORD", 1112834117},  // wraps at 32 bits
  };
  for (const Row &r : rows) {
    EXPECT_EQ(HashText31(r.text), r.hash) << "text '" << r.text << "'";
    EXPECT_EQ(HashText31N(r.text, static_cast<uint32_t>(strlen(r.text))), r.hash) << "counted '" << r.text << "'";
  }
  EXPECT_EQ(HashText31("AB\0CD"), 2081u) << "stops at the first NUL";
}

TEST(HashTable, SetAndFindReturnTheStoredBytes) {
  HashTable *t = HashCreate(11, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(HashCount(t), 0);
  EXPECT_EQ(HashFind(t, "ABC", 0), nullptr);
  void *a = Put(t, "ABC", "record-1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Bytes(a, 8), "record-1");
  EXPECT_EQ(HashFind(t, "ABC", 0), a);
  EXPECT_EQ(HashFind(t, "ABC", HashText31("ABC")), a);
  EXPECT_EQ(HashCount(t), 1);
  // Callers may update a record in place through the address.
  memcpy(a, "RECORD", 6);
  EXPECT_EQ(Bytes(HashFind(t, "ABC", 0), 8), "RECORD-1");
  HashDestroy(t);
}

TEST(HashTable, KeysAreComparedByteForByte) {
  HashTable *t = HashCreate(11, 0);
  Put(t, "NAME", "x");
  EXPECT_EQ(HashFind(t, "name", 0), nullptr);
  EXPECT_EQ(HashFind(t, "NAM", 0), nullptr);
  EXPECT_EQ(HashFind(t, "NAMES", 0), nullptr);
  EXPECT_EQ(HashFind(t, std::string_view("NAME\0X", 6), 0), nullptr) << "the find key counts to its length";
  // The stored key ends at its first NUL.
  void *v = Put(t, std::string_view("AB\0CD", 5), "y");
  EXPECT_EQ(HashFind(t, "AB", 0), v);
  HashDestroy(t);
}

TEST(HashTable, FoldingTableUpperCasesKeys) {
  HashTable *t = HashCreate(7, 0x101);  // only the low byte counts
  void *v = Put(t, "Mixed", "1");
  EXPECT_EQ(HashFind(t, "MIXED", 0), v);
  EXPECT_EQ(HashFind(t, "mixed", 0), v);
  HashDestroy(t);
  HashTable *plain = HashCreate(7, 0x100);
  Put(plain, "Mixed", "1");
  EXPECT_EQ(HashFind(plain, "MIXED", 0), nullptr) << "fold flag 0x100 has a zero low byte";
  HashDestroy(plain);
}

TEST(HashTable, BucketIsTheUnsignedHashModuloTheCount) {
  HashTable *t = HashCreate(11, 0);
  // 2081 lands in bucket 2081 mod 11 + 1 = 3; any hash of that bucket finds it.
  void *v = Put(t, "K", "v", 2081);
  EXPECT_EQ(HashFind(t, "K", 2081 + 11), v);
  EXPECT_EQ(HashFind(t, "K", 2081 + 1), nullptr) << "only the chosen bucket is searched";
  EXPECT_EQ(HashFind(t, "K", 0), nullptr) << "HashText31(K) picks another bucket";
  // 4294967295 mod 11 = 3: bucket 4, reduced as unsigned.
  void *w = Put(t, "TOP", "w", 4294967295u);
  EXPECT_EQ(HashFind(t, "TOP", 3), w);
  EXPECT_EQ(HashFind(t, "TOP", 2), nullptr);
  HashDestroy(t);
}

TEST(HashTable, SameBucketKeysChainInInsertionOrder) {
  HashTable *t = HashCreate(11, 0);
  void *first = Put(t, "FIRST", "1111", 5);
  void *second = Put(t, "SECOND", "2222", 5 + 11);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(HashFind(t, "FIRST", 5), first);
  EXPECT_EQ(HashFind(t, "SECOND", 5), second);
  void *values[2] = {};
  ASSERT_EQ(HashListValues(t, values), 2);
  EXPECT_EQ(values[0], first);
  EXPECT_EQ(values[1], second);
  HashDestroy(t);
}

TEST(HashTable, ReplacingASameSizedRecordKeepsItsAddress) {
  HashTable *t = HashCreate(11, 0);
  void *a = Put(t, "KEY", "old!");
  void *b = Put(t, "KEY", "new!");
  EXPECT_EQ(a, b) << "cached record addresses stay valid";
  EXPECT_EQ(Bytes(HashFind(t, "KEY", 0), 4), "new!");
  EXPECT_EQ(HashCount(t), 1);
  // A value of another length is stored anew.
  void *c = Put(t, "KEY", "longer value");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Bytes(HashFind(t, "KEY", 0), 12), "longer value");
  EXPECT_EQ(HashCount(t), 1);
  HashDestroy(t);
}

TEST(HashTable, NullTableIsAccepted) {
  EXPECT_EQ(HashFind(nullptr, "A", 0), nullptr);
  EXPECT_EQ(Put(nullptr, "A", "x"), nullptr);
  EXPECT_EQ(HashCount(nullptr), 0);
  void *slot = &slot;
  EXPECT_EQ(HashListValues(nullptr, &slot), 0);
  EXPECT_EQ(slot, &slot) << "the buffer is not touched";
  HashDestroy(nullptr);
  EXPECT_EQ(AbortFlag, 0);
}

TEST(HashTable, ZeroBucketCountStillGivesAUsableTable) {
  HashTable *t = HashCreate(0, 0);
  ASSERT_NE(t, nullptr);
  void *v = Put(t, "A", "1");
  EXPECT_EQ(HashFind(t, "A", 0), v);
  HashDestroy(t);
}

TEST(HashTable, OutOfMemoryRaisesErrorZeroAndChangesNothing) {
  ErrorStateReset reset;
  PlatformHeapFailCountdown = 1;
  EXPECT_EQ(HashCreate(11, 0), nullptr);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 999999);

  AbortFlag = 0;
  EXPECT_EQ(HashCreate(0x7FFFFFFF, 0), nullptr) << "a bucket array beyond 2 GiB";
  EXPECT_EQ(AbortFlag, 1);

  AbortFlag = 0;
  HashTable *t = HashCreate(11, 0);
  ASSERT_NE(t, nullptr);
  void *kept = Put(t, "KEEP", "k");
  PlatformHeapFailCountdown = 1;  // the node of the next new key
  EXPECT_EQ(Put(t, "LOST", "l"), nullptr);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(HashCount(t), 1);
  EXPECT_EQ(HashFind(t, "LOST", 0), nullptr);
  EXPECT_EQ(HashFind(t, "KEEP", 0), kept);
  HashDestroy(t);
}

TEST(HashTable, DestroyReleasesEveryNode) {
  size_t before = PlatformHeapBlockCount(DictionaryHeap);
  HashTable *t = HashCreate(11, 0);
  char key[16];
  for (int i = 0; i < 10000; ++i) {
    snprintf(key, sizeof key, "K%d", i);
    ASSERT_NE(Put(t, key, "value"), nullptr) << key;
  }
  EXPECT_EQ(HashCount(t), 10000);
  std::vector<void *> values(10000);
  EXPECT_EQ(HashListValues(t, values.data()), 10000);
  EXPECT_EQ(HashFind(t, "K9999", 0), HashFind(t, "K9999", HashText31("K9999")));
  HashDestroy(t);
  EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), before);
}

// Destroying walks the buckets only until every filed entry is freed: wherever
// the entries lie (the last bucket, both ends, a table reused with fewer
// buckets, entries refiled from the kept nodes), every block goes.
TEST(HashTable, DestroyFreesTheEntriesWhereverTheyLie) {
  const struct {
    const char *name;
    void (*fill)(HashTable *);
  } cases[] = {
      {"nothing filed", [](HashTable *) {}},
      {"the last bucket only", [](HashTable *t) { Put(t, "LAST", "1", 10); }},
      {"a chain in the last bucket", [](HashTable *t) {
         Put(t, "A", "1", 10);
         Put(t, "B", "22", 21);
         Put(t, "C", "333", 32);
       }},
      {"the first and the last bucket", [](HashTable *t) {
         Put(t, "FIRST", "1", 11);
         Put(t, "LAST", "2", 21);
       }},
      {"emptied, one filed again at the end", [](HashTable *t) {
         for (uint32_t h = 1; h <= 9; ++h) Put(t, std::string(h, 'K'), "value", h);
         HashEmpty(t);
         Put(t, "Z", "a longer value", 10);
       }},
      {"reused with fewer buckets", [](HashTable *t) {
         Put(t, "OLD", "1", 10);
         HashEmpty(t);
         ASSERT_TRUE(HashReuse(t, 3));
         Put(t, "NEW", "2", 2);
         Put(t, "ALSO", "3", 5);
       }},
      {"refiled from the kept nodes", [](HashTable *t) {
         void *a = Put(t, "A", "1", 10);
         Put(t, "B", "2", 3);
         HashEmpty(t);
         ASSERT_EQ(HashRefileEmptied(t, a, 10), a);
       }},
      {"replaced by a value of another length", [](HashTable *t) {
         Put(t, "R", "short", 10);
         Put(t, "R", "a value of another length", 10);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = PlatformHeapBlockCount(DictionaryHeap);
    HashTable *t = HashCreate(11, 0);
    c.fill(t);
    HashDestroy(t);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), before);
  }
}

// An entry made new takes one block of the dictionary heap for its node, key
// and value together; a value of another length put in later has a block of
// its own, given back when it is replaced again or the entry goes. A kept node
// refilled with texts of other lengths than its block holds is made anew in
// place of the old one.
TEST(HashTable, ANewEntryIsOneBlockWhateverItsTexts) {
  const struct {
    const char *name;
    void (*fill)(HashTable *);
    size_t blocks;  // beside the table's own
    const char *key;
    const char *value;
  } cases[] = {
      {"a new entry", [](HashTable *t) { Put(t, "NAME", "a record"); }, 1, "NAME", "a record"},
      {"an empty key and value", [](HashTable *t) { Put(t, "", ""); }, 1, "", ""},
      {"its value replaced by one of another length",
       [](HashTable *t) { Put(t, "NAME", "short"); Put(t, "NAME", "a much longer record"); }, 2, "NAME",
       "a much longer record"},
      {"replaced by other lengths twice",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         Put(t, "NAME", "a much longer record");
         Put(t, "NAME", "mid-sized");
       },
       2, "NAME", "mid-sized"},
      {"replaced back to its first length",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         Put(t, "NAME", "a much longer record");
         Put(t, "NAME", "SHORT");
       },
       2, "NAME", "SHORT"},
      {"emptied, refilled with other lengths",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         HashEmpty(t);
         Put(t, "A_LONGER_NAME", "another record");
       },
       1, "A_LONGER_NAME", "another record"},
      {"emptied, refilled with the same lengths",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         HashEmpty(t);
         Put(t, "EMAN", "SHORT");
       },
       1, "EMAN", "SHORT"},
      {"a replaced value's node refilled with the same lengths",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         Put(t, "NAME", "a much longer record");
         HashEmpty(t);
         Put(t, "EMAN", "A MUCH LONGER RECORD");
       },
       2, "EMAN", "A MUCH LONGER RECORD"},
      {"a replaced value's node refilled with other lengths",
       [](HashTable *t) {
         Put(t, "NAME", "short");
         Put(t, "NAME", "a much longer record");
         HashEmpty(t);
         Put(t, "N", "x");
       },
       1, "N", "x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = PlatformHeapBlockCount(DictionaryHeap);
    HashTable *t = HashCreate(11, 0);
    const size_t empty = PlatformHeapBlockCount(DictionaryHeap);
    c.fill(t);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap) - empty, c.blocks);
    const void *found = HashFind(t, c.key, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(DynStrLen(static_cast<const char *>(found)), strlen(c.value));
    EXPECT_EQ(Bytes(found, strlen(c.value)), c.value);
    EXPECT_EQ(static_cast<const char *>(found)[strlen(c.value)], '\0') << "a text ends in its NULs";
    EXPECT_EQ(HashCount(t), 1);
    HashDestroy(t);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), before);
  }
}

// An emptied table is refilled from its kept nodes: the same keys and value
// sizes need no block, and what is found is only what was filed since.
TEST(HashTable, EmptiedTableRefillsFromItsKeptNodes) {
  const size_t before = PlatformHeapBlockCount(DictionaryHeap);
  HashTable *t = HashCreate(11, 0);
  Put(t, "N", "1111");
  Put(t, "TOTAL", "2222");
  const size_t filled = PlatformHeapBlockCount(DictionaryHeap);
  HashEmpty(t);
  EXPECT_EQ(HashCount(t), 0);
  EXPECT_EQ(HashFind(t, "N", 0), nullptr);
  EXPECT_EQ(HashFind(t, "TOTAL", 0), nullptr);
  ASSERT_TRUE(HashReuse(t, 11));
  void *total = Put(t, "TOTAL", "bbbb");
  void *n = Put(t, "N", "aaaa");
  EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), filled) << "no node allocated";
  EXPECT_EQ(HashCount(t), 2);
  EXPECT_EQ(HashFind(t, "N", 0), n);
  EXPECT_EQ(Bytes(n, 4), "aaaa");
  EXPECT_EQ(Bytes(total, 4), "bbbb");
  EXPECT_EQ(HashFind(t, "T", 0), nullptr) << "a shorter key does not match a kept longer one";

  // Kept nodes take keys and values of other lengths too.
  HashEmpty(t);
  void *longer = Put(t, "A_MUCH_LONGER_NAME", "a value of another length");
  void *bare = Put(t, "", "");
  EXPECT_EQ(Bytes(HashFind(t, "A_MUCH_LONGER_NAME", 0), 25), "a value of another length");
  EXPECT_EQ(HashFind(t, "A_MUCH_LONGER_NAME", 0), longer);
  EXPECT_EQ(HashFind(t, "", 0), bare);
  EXPECT_EQ(HashCount(t), 2);
  HashEmpty(t);
  HashEmpty(t);  // twice is harmless
  HashEmpty(nullptr);
  HashDestroy(t);
  EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), before) << "the kept nodes go with the table";
}

// A reused table is a fresh one of the bucket count asked for, as long as it
// was created with at least that many: the bucket chosen and the listing order
// are those of a new table.
TEST(HashTable, ReuseTakesAnyBucketCountUpToTheCreatedOne) {
  HashTable *t = HashCreate(11, 0);
  Put(t, "X", "x");
  EXPECT_FALSE(HashReuse(t, 11)) << "a table holding entries";
  HashEmpty(t);
  EXPECT_FALSE(HashReuse(t, 12)) << "more buckets than it has";
  ASSERT_TRUE(HashReuse(t, 5));
  HashTable *fresh = HashCreate(5, 0);
  for (HashTable *table : {t, fresh}) {
    Put(table, "K", "k", 2081);      // 2081 mod 5 = 1
    Put(table, "L", "l", 2081 + 5);  // same bucket, chained behind
    Put(table, "M", "m", 2080);      // bucket 0, listed first
  }
  EXPECT_NE(HashFind(t, "K", 1), nullptr) << "the bucket of a 5-bucket table";
  EXPECT_EQ(HashFind(t, "K", 2081 % 11), nullptr);
  void *a[3] = {}, *b[3] = {};
  ASSERT_EQ(HashListValues(t, a), 3);
  ASSERT_EQ(HashListValues(fresh, b), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Bytes(a[i], 1), Bytes(b[i], 1)) << i;
  HashEmpty(t);
  ASSERT_TRUE(HashReuse(t, 0)) << "0 is taken as 1";
  EXPECT_NE(Put(t, "ONE", "1", 7), nullptr);
  EXPECT_NE(HashFind(t, "ONE", 8), nullptr) << "one bucket holds every hash";
  HashDestroy(t);
  HashDestroy(fresh);
  EXPECT_FALSE(HashReuse(nullptr, 1));
}

namespace {

std::vector<std::string> Texts(DataObject *array) {
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= DataObjectGetCount(array); ++i) {
    DynString s = ElementLoadString(array, i);
    texts.emplace_back(DynStrView(s));
    DynStrFree(s);
  }
  return texts;
}

DataObject *StringArray(std::vector<std::string> texts) {
  DataObject *array = DataObjectCreate(0, 0, TypeCodeString, 0, static_cast<int32_t>(texts.size()), 0, 0, 0);
  for (size_t i = 0; i < texts.size(); ++i) ElementStoreString(array, texts[i], static_cast<int32_t>(i + 1));
  return array;
}

}  // namespace

TEST(HashListKeys, BucketOrderOrDescendingBytes) {
  HashTable *t = HashCreate(11, 0);
  // Buckets: B (66) 1, C (67) 2, A (65) 11; the two Z keys chain in bucket 3.
  for (const char *key : {"A", "B", "C"}) Put(t, key, "v");
  Put(t, "Z1", "v", 2);
  Put(t, "Z2", "v", 13);
  Put(t, "\xE9", "v", 0);  // a byte above 127 sorts above every ASCII letter
  struct Row {
    int32_t sortFlag;
    std::vector<std::string> keys;
  } rows[] = {
      {0, {"B", "C", "Z1", "Z2", "\xE9", "A"}},
      {1, {"\xE9", "Z2", "Z1", "C", "B", "A"}},
      {-5, {"\xE9", "Z2", "Z1", "C", "B", "A"}},
  };
  for (const Row &r : rows) {
    DataObject *keys = StringArray({"old"});
    EXPECT_EQ(HashListKeys(t, keys, r.sortFlag), 6) << "sort flag " << r.sortFlag;
    EXPECT_EQ(Texts(keys), r.keys) << "sort flag " << r.sortFlag;
    DataObjectFree(keys);
  }
  HashDestroy(t);
}

TEST(HashListKeys, EmptyOrNullTables) {
  DataObject *keys = StringArray({"x", "y", "z"});
  EXPECT_EQ(HashListKeys(nullptr, keys, 1), 0);
  EXPECT_EQ(Texts(keys), (std::vector<std::string>{"x", "y", "z"})) << "a null table leaves the array";
  HashTable *t = HashCreate(11, 0);
  EXPECT_EQ(HashListKeys(t, keys, 1), 0);
  EXPECT_EQ(Texts(keys), (std::vector<std::string>{"", "", ""})) << "emptied, bounds kept";
  Put(t, "ONLY", "v");
  EXPECT_EQ(HashListKeys(t, nullptr, 0), 0);
  EXPECT_EQ(HashListKeys(t, keys, 0), 1);
  EXPECT_EQ(Texts(keys), (std::vector<std::string>{"ONLY"}));
  HashDestroy(t);
  DataObjectFree(keys);
}

TEST(HashListKeys, FillsTheArrayAParameterStandsFor) {
  HashTable *t = HashCreate(11, 0);
  Put(t, "K", "v");
  DataObject *target = StringArray({"a", "b"});
  DataObject *parameter = DataObjectCreate(0, 0, TypeCodeString, 0, 1, 0, 0, 0);
  parameter->link = target;
  EXPECT_EQ(HashListKeys(t, parameter, 0), 1);
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"K"}));
  parameter->link = nullptr;
  DataObjectFree(parameter);
  DataObjectFree(target);
  HashDestroy(t);
}

// HashAdd files a key that is absent exactly as HashSet would (same bucket,
// same chain place, kept nodes reused) and leaves a present one untouched.
TEST(HashAdd, FilesAnAbsentKeyAndLeavesAPresentOneAlone) {
  HashTable *t = HashCreate(11, 0);
  void *present = &present;
  void *first = HashAdd(t, &kRecord, "FIRST", "1111", 4, 5, &present);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(present, nullptr);
  void *second = HashAdd(t, &kRecord, "SECOND", "2222", 4, 5 + 11, &present);
  EXPECT_EQ(present, nullptr);
  void *values[2] = {};
  ASSERT_EQ(HashListValues(t, values), 2);
  EXPECT_EQ(values[0], first) << "chained after the key already in the bucket";
  EXPECT_EQ(values[1], second);

  // Present: nothing written, the stored value handed back, the count kept.
  EXPECT_EQ(HashAdd(t, &kRecord, "SECOND", "xxxx", 4, 5 + 11, &present), nullptr);
  EXPECT_EQ(present, second);
  EXPECT_EQ(Bytes(second, 4), "2222");
  EXPECT_EQ(HashCount(t), 2);
  // A key is cut at its NUL; a hash of 0 is the hash of the key.
  EXPECT_EQ(HashAdd(t, &kRecord, std::string_view("FIRST\0tail", 10), "yyyy", 4, 5, &present), nullptr);
  EXPECT_EQ(present, first);
  void *shorter = HashAdd(t, &kRecord, "FIRS", "zzzz", 4, 0, &present);
  EXPECT_EQ(present, nullptr) << "a shorter key is another key";
  EXPECT_EQ(HashFind(t, "FIRS", 0), shorter);
  EXPECT_EQ(HashCount(t), 3);

  // An emptied table files from its kept nodes.
  HashEmpty(t);
  const size_t filled = PlatformHeapBlockCount(DictionaryHeap);
  void *again = HashAdd(t, &kRecord, "SECOND", "3333", 4, 0, &present);
  EXPECT_EQ(present, nullptr);
  EXPECT_EQ(Bytes(again, 4), "3333");
  EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), filled) << "no node allocated";
  HashDestroy(t);

  // A folding table compares the upper-cased key; a null table files nothing.
  HashTable *folding = HashCreate(11, 1);
  void *upper = Put(folding, "NAME", "1111");
  EXPECT_EQ(HashAdd(folding, &kRecord, "name", "2222", 4, 0, &present), nullptr);
  EXPECT_EQ(present, upper);
  HashDestroy(folding);
  present = &present;
  EXPECT_EQ(HashAdd(nullptr, &kRecord, "A", "1", 1, 0, &present), nullptr);
  EXPECT_EQ(present, nullptr);
  EXPECT_EQ(AbortFlag, 0);
}

// An emptied entry filed again by its value buffer keeps its bytes and
// address and lands where a new filing of its key would: behind the bucket's
// last entry, listed in the same order as a table filed afresh.
TEST(HashTable, RefiledEmptiedEntryLandsWhereANewFilingWould) {
  HashTable *t = HashCreate(5, 0);
  void *k = Put(t, "K", "kk", 2081);      // bucket 1
  void *l = Put(t, "L", "ll", 2081 + 5);  // bucket 1, behind K
  void *m = Put(t, "M", "mm", 2080);      // bucket 0
  HashEmpty(t);
  ASSERT_TRUE(HashReuse(t, 5));
  EXPECT_EQ(HashRefileEmptied(t, l, 2081 + 5), l);
  EXPECT_EQ(HashRefileEmptied(t, m, 0), m) << "hash 0: worked out from the kept key";
  EXPECT_EQ(HashRefileEmptied(t, l, 2081 + 5), nullptr) << "filed already: no emptied entry has it";
  EXPECT_EQ(HashRefileEmptied(t, t, 7), nullptr) << "a buffer that is no emptied entry's";
  EXPECT_EQ(HashCount(t), 2);
  EXPECT_EQ(HashFind(t, "L", 2081 + 5), l);
  EXPECT_EQ(Bytes(l, 2), "ll");
  EXPECT_EQ(HashFind(t, "K", 2081), nullptr) << "not filed again";
  EXPECT_EQ(HashRefileEmptied(t, k, 2081), k);
  HashTable *fresh = HashCreate(5, 0);
  Put(fresh, "L", "ll", 2081 + 5);
  Put(fresh, "M", "mm", HashText31("M"));
  Put(fresh, "K", "kk", 2081);
  void *a[3] = {}, *b[3] = {};
  ASSERT_EQ(HashListValues(t, a), 3);
  ASSERT_EQ(HashListValues(fresh, b), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Bytes(a[i], 2), Bytes(b[i], 2)) << i;
  HashDestroy(t);
  HashDestroy(fresh);
  EXPECT_EQ(HashRefileEmptied(nullptr, k, 1), nullptr);
}

// Growth of the buckets: a table filed far past its bucket count finds every
// key, keeps every value where it lay, and lists in the bucket and chain order
// of the count it was made with (or taken up again with), whatever it grew to.
namespace {

struct Filed {
  std::string key;
  uint32_t hash;
};

// The order a table of count buckets that never grew lists: by bucket, and in
// a bucket by filing.
std::vector<std::string> ModelOrder(const std::vector<Filed> &filed, uint32_t count) {
  std::vector<std::string> order;
  for (uint32_t bucket = 0; bucket < count; ++bucket)
    for (const Filed &f : filed)
      if (f.hash % count == bucket) order.push_back(f.key);
  return order;
}

std::vector<std::string> ListedKeys(HashTable *t) {
  DataObject *keys = StringArray({"old"});
  HashListKeys(t, keys, 0);
  std::vector<std::string> texts = Texts(keys);
  DataObjectFree(keys);
  return texts;
}

std::vector<std::string> ListedValues(HashTable *t) {
  std::vector<void *> values(static_cast<size_t>(HashCount(t)) + 1);
  const int32_t n = HashListValues(t, values.data());
  std::vector<std::string> texts;
  for (int32_t i = 0; i < n; ++i) texts.emplace_back(DynStrView(static_cast<DynString>(values[static_cast<size_t>(i)])));
  return texts;
}

// Values are the keys themselves, so the value listing shows the key order too.
void *PutKey(HashTable *t, const Filed &f) { return Put(t, f.key, f.key, f.hash); }

std::vector<Filed> Keys(int from, int to, const char *stem, bool ownHash) {
  std::vector<Filed> keys;
  for (int i = from; i < to; ++i) {
    std::string key = stem + std::to_string(i);
    // Every third key with a hash of the caller's own, as the token reader passes.
    uint32_t hash = ownHash && i % 3 == 0 ? 4000000000u - 7u * static_cast<uint32_t>(i) : HashText31(key.c_str());
    keys.push_back({key, hash});
  }
  return keys;
}

}  // namespace

TEST(HashGrowth, ListingsKeepTheOrderOfTheCreatedCount) {
  struct Row {
    int32_t buckets;
    int count;
  } rows[] = {{1, 40}, {7, 500}, {11, 3000}, {31, 5000}};
  for (const Row &r : rows) {
    HashTable *t = HashCreate(r.buckets, 0);
    std::vector<Filed> filed = Keys(0, r.count, "NAME", true);
    std::vector<void *> addresses;
    for (const Filed &f : filed) addresses.push_back(PutKey(t, f));
    ASSERT_EQ(HashCount(t), r.count);
    const std::vector<std::string> want = ModelOrder(filed, static_cast<uint32_t>(r.buckets));
    EXPECT_EQ(ListedKeys(t), want) << r.buckets << " buckets";
    EXPECT_EQ(ListedValues(t), want) << r.buckets << " buckets";
    int lost = 0, moved = 0;
    for (size_t i = 0; i < filed.size(); ++i) {
      void *found = HashFind(t, filed[i].key, filed[i].hash);
      if (!found) ++lost;
      else if (found != addresses[i]) ++moved;
    }
    EXPECT_EQ(lost, 0) << r.buckets << " buckets";
    EXPECT_EQ(moved, 0) << "values keep their addresses as the table grows";
    EXPECT_EQ(HashFind(t, "NAME" + std::to_string(r.count), 0), nullptr);
    // A replacement of the same size keeps its place in the listing, one of
    // another size its place too (the node stays where it was filed).
    void *same = Put(t, filed[1].key, std::string(filed[1].key.size(), '*'), filed[1].hash);
    EXPECT_EQ(same, addresses[1]);
    Put(t, filed[2].key, filed[2].key + "+longer", filed[2].hash);
    std::vector<std::string> replaced = want;
    for (std::string &key : replaced)
      if (key == filed[1].key) key = std::string(key.size(), '*');
      else if (key == filed[2].key) key += "+longer";
    EXPECT_EQ(ListedValues(t), replaced);
    EXPECT_EQ(ListedKeys(t), want);
    HashDestroy(t);
  }
}

// An emptied grown table refilled as it is, or taken up again with another
// count, lists as a fresh table of that count would; the refill reuses the
// kept nodes and the grown buckets.
TEST(HashGrowth, EmptiedAndReusedTablesListAsFreshOnes) {
  HashTable *t = HashCreate(11, 0);
  std::vector<Filed> first = Keys(0, 2000, "A", true);
  for (const Filed &f : first) PutKey(t, f);
  HashEmpty(t);
  EXPECT_EQ(HashCount(t), 0);
  EXPECT_EQ(HashFind(t, first[5].key, first[5].hash), nullptr);
  std::vector<Filed> second = Keys(0, 1500, "B", false);
  for (const Filed &f : second) PutKey(t, f);
  EXPECT_EQ(ListedKeys(t), ModelOrder(second, 11)) << "refilled without reuse";
  HashEmpty(t);
  struct Row {
    int32_t count;
    int keys;
  } rows[] = {{5, 30}, {11, 20}, {200, 3000}, {3, 2}};
  for (const Row &r : rows) {
    ASSERT_TRUE(HashReuse(t, r.count)) << r.count;
    std::vector<Filed> filed = Keys(0, r.keys, "C", true);
    for (const Filed &f : filed) PutKey(t, f);
    EXPECT_EQ(ListedValues(t), ModelOrder(filed, static_cast<uint32_t>(r.count))) << "reused with " << r.count;
    for (const Filed &f : filed) EXPECT_NE(HashFind(t, f.key, f.hash), nullptr) << f.key;
    HashEmpty(t);
  }
  // Refiling emptied entries by their buffers: each lands behind the last
  // entry of its bucket, as a new filing would, and the listing says so.
  ASSERT_TRUE(HashReuse(t, 7));
  std::vector<Filed> filed = Keys(0, 400, "D", true);
  std::vector<void *> addresses;
  for (const Filed &f : filed) addresses.push_back(PutKey(t, f));
  HashEmpty(t);
  ASSERT_TRUE(HashReuse(t, 7));
  std::vector<Filed> refiled;
  for (size_t i = filed.size(); i-- > 0;)
    if (i % 2 == 0) {
      ASSERT_EQ(HashRefileEmptied(t, addresses[i], filed[i].hash), addresses[i]);
      refiled.push_back(filed[i]);
    }
  EXPECT_EQ(ListedValues(t), ModelOrder(refiled, 7));
  HashTable *fresh = HashCreate(7, 0);
  for (const Filed &f : refiled) PutKey(fresh, f);
  EXPECT_EQ(ListedKeys(t), ListedKeys(fresh));
  HashDestroy(fresh);
  HashDestroy(t);
}

// Without memory for the larger buckets the table keeps its own: every entry
// is still there and found, and the filing itself succeeds or fails whole.
TEST(HashGrowth, GrowthWithoutMemoryKeepsTheTable) {
  ErrorStateReset reset;
  for (int32_t failing = 1; failing <= 4; ++failing) {
    HashTable *t = HashCreate(3, 0);
    std::vector<Filed> filed = Keys(0, 6, "E", false);  // 6 = twice the buckets: the next one grows
    for (const Filed &f : filed) PutKey(t, f);
    const Filed extra{"EXTRA", HashText31("EXTRA")};
    PlatformHeapFailCountdown = failing;
    void *added = PutKey(t, extra);
    PlatformHeapFailCountdown = 0;
    AbortFlag = 0;
    LastErrorCode = 0;
    if (added) filed.push_back(extra);
    EXPECT_EQ(HashCount(t), static_cast<int32_t>(filed.size())) << "failing allocation " << failing;
    for (const Filed &f : filed) EXPECT_NE(HashFind(t, f.key, f.hash), nullptr) << f.key << ", failing " << failing;
    for (const Filed &f : Keys(6, 40, "E", false)) PutKey(t, f);
    EXPECT_EQ(HashCount(t), static_cast<int32_t>(filed.size()) + 34);
    HashDestroy(t);
  }
}
