// The stack levels and the dictionary of user-defined types. The start-up
// makes level 1 and the dictionaries; script calls push and release levels.
#include "data/data.h"

StackFrame *StackFrames = nullptr;
int32_t StackFramesUpper = 0;
int32_t StackLevel = 1;
int32_t ScopeSerial = 0;
HashTable *UdtDictionary = nullptr;
