// The engine's one dictionary: separately chained, its bucket count given at
// creation. A stored value keeps its address until it is replaced by one of
// another length, or the table is emptied or destroyed. An emptied table keeps
// its nodes for the entries filed next: a call level refills the table of the
// last call at its depth without allocating.
//
// When the chains grow long the table moves its nodes to a larger bucket array
// of its own. Listings still come in the order of the bucket count the table
// was made (or taken up again) with: each node keeps its hash and the serial of
// its filing, and a grown table's listing sorts by (hash modulo that count,
// serial), which is exactly the bucket and chain order it would have had.
#include "core/core.h"
#include "core/run_error.h"

#include <string.h>

#include <algorithm>
#include <vector>

// A node's key and value are texts in the dynamic-string layout (a length
// word, the bytes, two NULs), read as dynamic strings are, but held in the
// dictionary heap: filing a variable then costs no block of the C library.
// A node made new holds both texts in its own block behind it (one block to
// make and free per entry); a text of another length put in later has a
// block of its own.
struct HashNode {
  HashNode *next;
  uint8_t kind;
  uint8_t keyInline;    // key lies in the node's block
  uint8_t valueInline;  // value lies in the node's block
  DynString key;
  DynString value;  // the record bytes, handed out by address
  uint32_t hash;     // the hash the node was filed by
  uint32_t serial;   // the order of filing: the chain order of a table that never grew
};

struct HashBucket {
  int32_t nodeCount;
  HashNode *first;
};

// The bucket array lies in the same block, directly behind the header, until
// the table grows.
struct HashTable {
  int32_t bucketCount;
  int32_t itemCount;
  uint8_t foldKeys;
  int32_t lastBucket;  // 1-based bucket of the last HashSet or HashFind
  HashBucket *buckets;
  int32_t bucketCapacity;  // buckets the block has room for: at least bucketCount
  HashNode *spareNodes;    // nodes of emptied entries, their key and value buffers kept
  int32_t orderCount;      // the bucket count whose bucket and chain order listings give
  uint32_t nextSerial;
};

// Chains longer than this on average make the table grow.
constexpr int32_t GrowLoad = 2;

namespace {

bool BucketsInline(const HashTable *table) { return table->buckets == reinterpret_cast<const HashBucket *>(table + 1); }

// Moves every node to a bucket array about twice as large; without memory for
// it the table stays as it is, only slower.
[[gnu::noinline, gnu::cold]] void Grow(HashTable *table) {
  const uint64_t count = 2 * static_cast<uint64_t>(table->bucketCount) + 1;
  const uint64_t bytes = count * sizeof(HashBucket);
  if (count > INT32_MAX || bytes > 0x7FFFFFFFu) return;
  auto *buckets = static_cast<HashBucket *>(DictionaryHeapAlloc(static_cast<uint32_t>(bytes)));
  if (!buckets) return;
  std::vector<HashNode *> tails;
  try {
    tails.assign(count, nullptr);
  } catch (...) {
    DictionaryHeapFree(buckets);
    return;
  }
  for (int32_t i = 0; i < table->bucketCount; ++i) {
    for (HashNode *node = table->buckets[i].first; node;) {
      HashNode *next = node->next;
      const uint32_t at = node->hash % static_cast<uint32_t>(count);
      node->next = nullptr;
      if (tails[at]) tails[at]->next = node;
      else buckets[at].first = node;
      tails[at] = node;
      ++buckets[at].nodeCount;
      node = next;
    }
  }
  if (!BucketsInline(table)) DictionaryHeapFree(table->buckets);
  table->buckets = buckets;
  table->bucketCount = static_cast<int32_t>(count);
  table->bucketCapacity = static_cast<int32_t>(count);
  table->lastBucket = 0;
}

void *OutOfMemory() {
  RaiseRunTimeError(ErrRunTime, "Out of memory");
  return nullptr;
}

HashBucket *ChooseBucket(HashTable *table, uint32_t hash) {
  uint32_t index = hash % static_cast<uint32_t>(table->bucketCount);
  table->lastBucket = static_cast<int32_t>(index + 1);
  return &table->buckets[index];
}

bool KeyEquals(const HashNode *node, std::string_view key) {
  return DynStrLen(node->key) == key.size() && (key.empty() || memcmp(node->key, key.data(), key.size()) == 0);
}

// A node text of these bytes (zeros when bytes is null); null without memory.
DynString NodeText(const void *bytes, uint32_t length) {
  if (length > 0x7FFFFFF0u) return nullptr;
  auto *block = static_cast<char *>(DictionaryHeapAlloc(length + 6));
  if (!block) return nullptr;
  memcpy(block, &length, 4);
  if (bytes && length) memcpy(block + 4, bytes, length);
  return block + 4;
}

void NodeTextFree(DynString text) {
  if (text) DictionaryHeapFree(text - 4);
}

// The value's text right behind the node, at the offset from an 8-aligned
// start that a text of its own has (4 mod 8), the key's behind it.
static_assert(sizeof(HashNode) % 8 == 0, "a node's value text follows it at 4 mod 8");

// A node with both texts in its block; null when out of memory.
HashNode *NodeBlock(std::string_view key, const void *value, uint32_t valueLength) {
  const uint64_t keyAt = (sizeof(HashNode) + 4 + uint64_t{valueLength} + 2 + 3) & ~uint64_t{3};
  const uint64_t bytes = keyAt + 4 + key.size() + 2;
  if (bytes > 0x7FFFFFF0u) return nullptr;
  auto *block = static_cast<char *>(DictionaryHeapAlloc(static_cast<uint32_t>(bytes)));
  if (!block) return nullptr;
  auto *node = reinterpret_cast<HashNode *>(block);
  char *valueText = block + sizeof(HashNode);
  memcpy(valueText, &valueLength, 4);
  if (value && valueLength) memcpy(valueText + 4, value, valueLength);
  char *keyText = block + keyAt;
  const auto keyLength = static_cast<uint32_t>(key.size());
  memcpy(keyText, &keyLength, 4);
  if (keyLength) memcpy(keyText + 4, key.data(), keyLength);
  node->value = valueText + 4;
  node->key = keyText + 4;
  node->keyInline = 1;
  node->valueInline = 1;
  return node;
}

void FreeNode(HashNode *node) {
  if (!node->keyInline) NodeTextFree(node->key);
  if (!node->valueInline) NodeTextFree(node->value);
  DictionaryHeapFree(node);
}

void FreeChain(HashNode *node) {
  while (node) {
    HashNode *next = node->next;
    FreeNode(node);
    node = next;
  }
}

// Gives buffer exactly these bytes: in place when its length already fits,
// else as a fresh string (null when out of memory, the old one then freed).
DynString Refill(DynString buffer, const void *bytes, uint32_t length) {
  if (buffer && DynStrLen(buffer) == length) {
    if (bytes) MemCopy(buffer, bytes, length);
    else MemFill(buffer, length, 0);
    return buffer;
  }
  NodeTextFree(buffer);
  return NodeText(bytes, length);
}

bool TextFits(DynString text, uint32_t length) { return text && DynStrLen(text) == length; }

// A node for a new entry: a spare one when the table has one, else a fresh one.
// Kept in line in both callers: filing is on the path of every call.
[[gnu::always_inline]] inline HashNode *NewNode(HashTable *table, uint8_t kind, std::string_view key, const void *value, uint32_t valueLength) {
  HashNode *node = table->spareNodes;
  const auto keyLength = static_cast<uint32_t>(key.size());
  if (node) {
    table->spareNodes = node->next;
    if ((node->keyInline || node->valueInline) &&
        !(TextFits(node->key, keyLength) && TextFits(node->value, valueLength))) {
      // Texts of other lengths than its block holds: a node made anew in
      // place of this one (its block given back first).
      FreeNode(node);
      node = NodeBlock(key, value, valueLength);
      if (!node) return nullptr;
    } else {
      // Texts of their own, or filled in where they lie.
      node->key = Refill(node->key, key.data(), keyLength);
      node->value = Refill(node->value, value, valueLength);
    }
  } else {
    node = NodeBlock(key, value, valueLength);
    if (!node) return nullptr;
  }
  node->next = nullptr;
  node->kind = kind;
  if (!node->key || !node->value) {
    FreeNode(node);
    return nullptr;
  }
  return node;
}

// The key as the table compares it: upper-cased when the table folds keys.
std::string_view ComparedKey(const HashTable *table, std::string_view key, std::string *folded) {
  if (!table->foldKeys) return key;
  folded->assign(key);
  StrUpperInPlaceN(folded->data(), static_cast<uint32_t>(folded->size()));
  return *folded;
}

// Where a store files key: the key cut at a NUL and as the table compares it
// (folded into folded when the table folds keys), its hash worked out when 0.
[[gnu::always_inline]] inline HashBucket *StoringBucket(HashTable *table, std::string_view &key, uint32_t &hash, std::string &folded) {
  key = key.substr(0, key.find('\0'));
  key = ComparedKey(table, key, &folded);
  if (hash == 0) hash = HashText31N(key.data(), static_cast<uint32_t>(key.size()));
  return ChooseBucket(table, hash);
}

// Files node behind last (first when last is null) in bucket as the table's
// newest, growing the table once it is loaded enough.
[[gnu::always_inline]] inline void LinkNode(HashTable *table, HashBucket *bucket, HashNode *last, HashNode *node,
                                            uint32_t hash) {
  node->hash = hash;
  node->serial = table->nextSerial++;
  if (last) last->next = node;
  else bucket->first = node;
  ++bucket->nodeCount;
  ++table->itemCount;
  if (table->itemCount > GrowLoad * table->bucketCount) [[unlikely]] Grow(table);
}

// A new node behind last (first when last is null) in bucket: the address of
// its value, or null with error 0 raised.
[[gnu::always_inline]] inline void *AppendNewNode(HashTable *table, HashBucket *bucket, HashNode *last, uint8_t *kind,
                                                  std::string_view key, const void *value, uint32_t valueLength,
                                                  uint32_t hash) {
  HashNode *node = NewNode(table, kind ? *kind : 0, key, value, valueLength);
  if (!node) return OutOfMemory();
  LinkNode(table, bucket, last, node, hash);
  return node->value;
}

// The nodes in listing order: the bucket and chain order of the count the
// table's order follows.
std::vector<HashNode *> NodesInOrder(const HashTable *table) {
  std::vector<HashNode *> nodes;
  nodes.reserve(static_cast<size_t>(table->itemCount));
  for (int32_t i = 0; i < table->bucketCount; ++i)
    for (HashNode *node = table->buckets[i].first; node; node = node->next) nodes.push_back(node);
  if (table->bucketCount != table->orderCount) {
    const uint32_t order = static_cast<uint32_t>(table->orderCount);
    std::sort(nodes.begin(), nodes.end(), [order](const HashNode *a, const HashNode *b) {
      const uint32_t ba = a->hash % order, bb = b->hash % order;
      return ba != bb ? ba < bb : a->serial < b->serial;
    });
  }
  return nodes;
}

}  // namespace

uint32_t HashText31N(const char *text, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 31u + static_cast<unsigned char>(text[i]);
  return h;
}

uint32_t HashText31(const char *zText) { return zText ? HashText31N(zText, static_cast<uint32_t>(strlen(zText))) : 0; }

HashTable *HashCreate(int32_t bucketCount, int32_t foldKeys) {
  if (bucketCount < 1) bucketCount = 1;
  uint64_t bytes = sizeof(HashTable) + static_cast<uint64_t>(bucketCount) * sizeof(HashBucket);
  if (bytes > 0x7FFFFFFFu) return static_cast<HashTable *>(OutOfMemory());
  auto *table = static_cast<HashTable *>(DictionaryHeapAlloc(static_cast<uint32_t>(bytes)));
  if (!table) return static_cast<HashTable *>(OutOfMemory());
  table->bucketCount = bucketCount;
  table->bucketCapacity = bucketCount;
  table->orderCount = bucketCount;
  table->foldKeys = static_cast<uint8_t>(foldKeys & 0xFF);
  table->buckets = reinterpret_cast<HashBucket *>(table + 1);
  return table;
}

void HashDestroy(HashTable *table) {
  if (!table) return;
  // The buckets are walked only until every filed entry is freed: the large
  // tables of the start-up are mostly empty, or emptied into the spare nodes.
  int32_t left = table->itemCount;
  for (HashBucket *bucket = table->buckets, *end = bucket + table->bucketCount; left > 0 && bucket < end; ++bucket) {
    for (HashNode *node = bucket->first; node; --left) {
      HashNode *next = node->next;
      FreeNode(node);
      node = next;
    }
  }
  FreeChain(table->spareNodes);
  table->itemCount = 0;
  if (!BucketsInline(table)) DictionaryHeapFree(table->buckets);
  DictionaryHeapFree(table);
}

void HashEmpty(HashTable *table) {
  if (!table) return;
  for (int32_t i = 0; i < table->bucketCount && table->itemCount > 0; ++i) {
    HashBucket &bucket = table->buckets[i];
    HashNode *node = bucket.first;
    if (!node) continue;
    HashNode *last = node;
    while (last->next) last = last->next;
    last->next = table->spareNodes;
    table->spareNodes = node;
    table->itemCount -= bucket.nodeCount;
    bucket = HashBucket{};
  }
  table->itemCount = 0;
  table->lastBucket = 0;
  table->nextSerial = 0;
}

bool HashReuse(HashTable *table, int32_t bucketCount) {
  if (bucketCount < 1) bucketCount = 1;
  if (!table || table->itemCount != 0 || bucketCount > table->bucketCapacity) return false;
  // Emptied buckets and those past the count in use are all empty. A grown
  // table keeps its buckets for the next fill, which is likely as large.
  if (BucketsInline(table)) table->bucketCount = bucketCount;
  table->orderCount = bucketCount;
  table->nextSerial = 0;
  return true;
}

void *HashRefileEmptied(HashTable *table, void *value, uint32_t hash) {
  if (!table || !value) return nullptr;
  HashNode *before = nullptr, *node = table->spareNodes;
  while (node && node->value != value) {
    before = node;
    node = node->next;
  }
  if (!node) return nullptr;
  if (before) before->next = node->next;
  else table->spareNodes = node->next;
  node->next = nullptr;
  std::string_view key(node->key, DynStrLen(node->key));
  if (hash == 0) hash = HashText31N(key.data(), static_cast<uint32_t>(key.size()));
  HashBucket *bucket = ChooseBucket(table, hash);
  HashNode *last = bucket->first;
  while (last && last->next) last = last->next;
  LinkNode(table, bucket, last, node, hash);
  return value;
}

// The node of key in bucket, or null with last at the bucket's last node (null
// when it is empty), where a new node is appended.
static inline HashNode *NodeInBucket(HashBucket *bucket, std::string_view key, HashNode *&last) {
  last = nullptr;
  for (HashNode *node = bucket->first; node; node = node->next) {
    if (KeyEquals(node, key)) return node;
    last = node;
  }
  return nullptr;
}

int32_t HashCount(const HashTable *table) { return table ? table->itemCount : 0; }

void *HashSet(HashTable *table, uint8_t *kind, std::string_view key, const void *value,
              uint32_t valueLength, uint32_t hash) {
  if (!table) return nullptr;
  std::string folded;
  HashBucket *bucket = StoringBucket(table, key, hash, folded);
  HashNode *last;
  if (HashNode *node = NodeInBucket(bucket, key, last)) {
    // A record of the same size is overwritten where it lies, so addresses that
    // token slots and other tables cached stay valid.
    if (DynStrLen(node->value) == valueLength) {
      if (value) MemCopy(node->value, value, valueLength);
      else MemFill(node->value, valueLength, 0);
      return node->value;
    }
    DynString fresh = NodeText(value, valueLength);
    if (!fresh) return OutOfMemory();
    if (!node->valueInline) NodeTextFree(node->value);
    node->valueInline = 0;
    node->value = fresh;
    return fresh;
  }
  return AppendNewNode(table, bucket, last, kind, key, value, valueLength, hash);
}

void *HashAdd(HashTable *table, uint8_t *kind, std::string_view key, const void *value,
              uint32_t valueLength, uint32_t hash, void **present) {
  *present = nullptr;
  if (!table) return nullptr;
  std::string folded;
  HashBucket *bucket = StoringBucket(table, key, hash, folded);
  HashNode *last;
  if (HashNode *node = NodeInBucket(bucket, key, last)) {
    *present = node->value;
    return nullptr;
  }
  return AppendNewNode(table, bucket, last, kind, key, value, valueLength, hash);
}

void *HashFind(HashTable *table, std::string_view key, uint32_t hash) {
  if (!table) return nullptr;
  std::string folded;
  key = ComparedKey(table, key, &folded);
  if (hash == 0) {
    std::string_view hashed = key.substr(0, key.find('\0'));
    hash = HashText31N(hashed.data(), static_cast<uint32_t>(hashed.size()));
  }
  HashBucket *bucket = ChooseBucket(table, hash);
  HashNode *node = bucket->first;
  for (int32_t i = 0; node && i < bucket->nodeCount; ++i, node = node->next)
    if (KeyEquals(node, key)) return node->value;
  return nullptr;
}

int32_t HashListValues(HashTable *table, void **buffer) {
  if (!table) return 0;
  int32_t written = 0;
  if (table->bucketCount == table->orderCount) {
    for (int32_t i = 0; i < table->bucketCount; ++i)
      for (HashNode *node = table->buckets[i].first; node; node = node->next) buffer[written++] = node->value;
    return written;
  }
  std::vector<HashNode *> nodes;
  try {
    nodes = NodesInOrder(table);
  } catch (...) {
    OutOfMemory();
    return 0;
  }
  for (HashNode *node : nodes) buffer[written++] = node->value;
  return written;
}

int32_t HashListKeys(HashTable *table, DataObject *keys, int32_t sortFlag) {
  if (!table || !keys) return 0;
  while (keys->link) keys = keys->link;  // the array a by-reference parameter stands for
  std::vector<std::string_view> listed;
  try {
    listed.reserve(static_cast<size_t>(table->itemCount));
    for (HashNode *node : NodesInOrder(table)) listed.push_back(DynStrView(node->key));
  } catch (...) {
    OutOfMemory();
    return 0;
  }
  int32_t count = static_cast<int32_t>(listed.size());
  if (count == 0) {
    DataObjectReleaseElements(keys, 0, 0);  // emptied; its bounds stay
    return 0;
  }
  // Keys are unique, so any sort gives the one descending byte order.
  if (sortFlag) std::sort(listed.begin(), listed.end(), std::greater<std::string_view>());
  DataObjectRedim(keys, 0, count, 0, 0, 0, 0);
  if (DataObjectGetCount(keys) != count) return 0;  // out of memory, already raised
  for (int32_t i = 0; i < count; ++i) ElementStoreString(keys, listed[static_cast<size_t>(i)], i + 1);
  return count;
}
