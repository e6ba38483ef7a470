// The memory keywords where a script cannot show what matters: the heap
// keywords refuse engine data and keep a block whose realloc fails, and the
// machine-code source reader on a table of sources.
#include "tests/unit/text/text_fixture.h"

#include "platform/platform.h"

namespace {

class MemoryKeywords : public TextKeywordTest {
 protected:
  static std::string Address(const void *block) {
    return std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
  }
  static void *Block(ExtendedValue address) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<int64_t>(address))));
  }
};

TEST_F(MemoryKeywords, HeapKeywordsLeaveEngineDataAlone) {
  // A live engine block that the script never got from HEAP_Alloc, as a data
  // object's block would be after a script block at that address was freed.
  auto *engineData = static_cast<char *>(EngineHeapAlloc(24));
  ASSERT_NE(engineData, nullptr);
  memcpy(engineData, "engine data", 12);
  const std::string at = Address(engineData);
  EXPECT_EQ(Number(HeapSize, "(" + at + ")"), 0);
  EXPECT_EQ(Number(HeapRealloc, "(" + at + ", 48)"), 0);
  EXPECT_EQ(Number(HeapFree, "(" + at + ")"), 0);
  EXPECT_TRUE(EngineHeapKnows(engineData));
  EXPECT_EQ(EngineHeapSize(engineData), 24u);
  EXPECT_STREQ(engineData, "engine data");
  EXPECT_EQ(LastErrorCode, 0);
  EngineHeapFree(engineData);
}

TEST_F(MemoryKeywords, HeapBlockFreedThenReusedByTheEngineStaysTheEngines) {
  void *block = Block(Number(HeapAlloc, "(40)"));
  ASSERT_NE(block, nullptr);
  const std::string at = Address(block);
  EXPECT_EQ(Number(HeapFree, "(" + at + ")"), 0);
  // Whether or not the heap hands the same address out again, a second
  // release through the keywords must not reach what now lives there.
  void *engineData = EngineHeapAlloc(40);
  ASSERT_NE(engineData, nullptr);
  EXPECT_EQ(Number(HeapFree, "(" + at + ")"), 0);
  EXPECT_EQ(Number(HeapSize, "(" + at + ")"), 0);
  EXPECT_TRUE(EngineHeapKnows(engineData));
  EngineHeapFree(engineData);
}

TEST_F(MemoryKeywords, AFailedReallocKeepsTheOldBlock) {
  auto *block = static_cast<char *>(Block(Number(HeapAlloc, "(8)")));
  ASSERT_NE(block, nullptr);
  memcpy(block, "kept", 4);
  Load("(" + Address(block) + ", 64)");
  PlatformHeapFailCountdown = 1;
  EXPECT_EQ(HeapRealloc(), 0);
  PlatformHeapFailCountdown = 0;
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_TRUE(EngineHeapKnows(block));
  EXPECT_EQ(Number(HeapSize, "(" + Address(block) + ")"), 8);
  EXPECT_EQ(std::string(block, 4), "kept");
  // and it still moves when the heap can serve it
  void *moved = Block(Number(HeapRealloc, "(" + Address(block) + ", 64)"));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, static_cast<void *>(block));
  EXPECT_EQ(std::string(static_cast<char *>(moved), 4), "kept");
  EXPECT_EQ(Number(HeapFree, "(" + Address(moved) + ")"), 0);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST_F(MemoryKeywords, MachineCodeSources) {
  const struct {
    const char *source;
    std::string bytes;
  } cases[] = {
      {"B8 2A 00 00 00 C3", Bytes({0xB8, 0x2A, 0, 0, 0, 0xC3})},
      {"b8 2a 00 00 00 c3", Bytes({0xB8, 0x2A, 0, 0, 0, 0xC3})},
      {"B8 NL42 C3", Bytes({0xB8, 0x2A, 0, 0, 0, 0xC3})},
      {"B8 NL42", Bytes({0xB8, 0x2A, 0, 0, 0})},
      {"NL4294967295", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"NL-1", Bytes({0xC3})},  // "-" ends an empty number and goes with it; "1" lacks its pair
      {"NL1E3", Bytes({0xE8, 0x03, 0, 0})},
      {"NL12.7", Bytes({0x0D, 0, 0, 0})},
      {"NL2.5", Bytes({0x02, 0, 0, 0})},
      {"NL3.5", Bytes({0x04, 0, 0, 0})},
      {"nl7 90", Bytes({0x07, 0, 0, 0, 0x90})},
      {"&HB8 &h2A", Bytes({0xB8, 0x2A})},
      {"&B8", Bytes({0xB8})},
      {"B82A", Bytes({0xB8, 0x2A})},
      {"B8\r\n2A\r\n\r\nC3", Bytes({0xB8, 0x2A, 0xC3})},
      {"B8\n\n  2A", Bytes({0xB8, 0x2A})},
      {"B8 4G", Bytes({0xC3})},
      {"B8 4g", Bytes({0xC3})},
      {"B", Bytes({0xC3})},
      {"B8 ZZ", Bytes({0xC3})},
      {"B8\t2A", Bytes({0xC3})},
      {"N 41", Bytes({0x41})},
      {"NX41", Bytes({0x41})},
      {"41 N", Bytes({0x41})},
      {"B8 # C3", Bytes({0xB8, 0xC3})},
      {"NL5C3", Bytes({0xC3})},
      {"NL C3", Bytes({0xC3})},
      {"#NOSUCH", Bytes({0xC3})},
      {"", ""},
      {"   ", ""},
      {"\r\n", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(MachineCodeAssemble(c.source), c.bytes) << "'" << c.source << "'";
}

TEST_F(MemoryKeywords, MachineCodeVariableAddresses) {
  VariableRecord *v = AddNumber("V", 5);
  VariableRecord *t = AddString("T", "text");
  uint32_t vAddress = ElementAddress(v->dataObject, 1), tAddress = ElementStrPtr(t->dataObject, 1);
  std::string vBytes(reinterpret_cast<const char *>(&vAddress), 4), tBytes(reinterpret_cast<const char *>(&tAddress), 4);
  EXPECT_EQ(MachineCodeAssemble("8B 05 #v"), Bytes({0x8B, 0x05}) + vBytes);
  EXPECT_EQ(MachineCodeAssemble("#V C3"), vBytes + Bytes({0xC3}));
  EXPECT_EQ(MachineCodeAssemble("#v1"), vBytes) << "digits end a name";
  EXPECT_EQ(MachineCodeAssemble("#t"), tBytes) << "a dynamic text: its first byte";
  EXPECT_EQ(MachineCodeAssemble("#v_x"), Bytes({0xC3})) << "\"_\" belongs to the name";
  // the token state of the handler's caller is as it was
  TokenVariable = nullptr;
  TokenClass = TokenClassKeyword;
  MachineCodeAssemble("#v");
  EXPECT_EQ(TokenVariable, nullptr);
  EXPECT_EQ(TokenClass, TokenClassKeyword);
}

TEST_F(MemoryKeywords, MachineCodeResults) {
  EXPECT_EQ(MachineCodeExecute(""), 0);
  EXPECT_EQ(MachineCodeExecute(Bytes({0xC3})), 0);
  EXPECT_EQ(MachineCodeExecute(Bytes({0xB8, 0x2A, 0, 0, 0, 0xC3})), 42);
  EXPECT_EQ(MachineCodeExecute(Bytes({0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3})), -1);
  EXPECT_EQ(MachineCodeExecute(Bytes({0xB8, 0, 0, 0, 0x80, 0xC3})), -2147483648.0L);
  EXPECT_EQ(LastErrorCode, 0);
}

}  // namespace
