// keyword_ids.h: the ids of the built-in words that the engine's statements,
// scans and handlers recognise by id. engine/keyword_table.cpp registers these
// rows by the same names, so each id is written once. A type's name (Dim ..
// AS DWord) has its type code as id and is matched by that code instead.
#pragma once

#include <stdint.h>

enum : int32_t {
  KeywordIdAny = 30,  // the same id as the type name String
  KeywordIdBundle = 145, KeywordIdReturn = 148, KeywordIdCallBack = 149,
  KeywordIdFunction = 150, KeywordIdSub = 151, KeywordIdByRef = 152, KeywordIdByVal = 153,
  KeywordIdByCopy = 154, KeywordIdExport = 155, KeywordIdParameters = 160, KeywordIdBoundCheck = 161,
  KeywordIdCheckMissing = 165, KeywordIdCheckDuplicates = 166, KeywordIdPtr = 167, KeywordIdType = 168,
  KeywordIdUnion = 170, KeywordIdDeclare = 171, KeywordIdAlias = 172, KeywordIdLib = 173,
  KeywordIdImport = 174, KeywordIdOptional = 175, KeywordIdAddress = 176, KeywordIdCdecl = 180,
  KeywordIdStdcall = 183, KeywordIdEnd = 186, KeywordIdStop = 187, KeywordIdExit = 188, KeywordIdDo = 189,
  KeywordIdLoop = 190, KeywordIdRepeat = 192, KeywordIdUntil = 193, KeywordIdSelect = 195,
  KeywordIdCase = 196, KeywordIdOnce = 208, KeywordIdUses = 209, KeywordIdModule = 210, KeywordIdLeft = 231,
  KeywordIdRight = 232, KeywordIdSigned = 233, KeywordIdMid = 252, KeywordIdReplace = 270,
  KeywordIdMkByt = 330, KeywordIdMkCur = 331, KeywordIdMkCux = 332, KeywordIdMkD = 333, KeywordIdMkDwd = 334,
  KeywordIdMkE = 335, KeywordIdMkI = 336, KeywordIdMkL = 337, KeywordIdMkQ = 338, KeywordIdMkS = 339,
  KeywordIdMkWrd = 340,
  KeywordIdWith = 400, KeywordIdAt = 401, KeywordIdDim = 403, KeywordIdPreserve = 405, KeywordIdGlobal = 406,
  KeywordIdLocal = 407, KeywordIdStatic = 408, KeywordIdAs = 409, KeywordIdValue = 410,
  KeywordIdResource = 412, KeywordIdConst = 413, KeywordIdControlId = 415, KeywordIdArray = 432,
  KeywordIdFile = 446, KeywordIdName = 447, KeywordIdAnd = 471, KeywordIdOr = 472, KeywordIdNot = 473,
  KeywordIdXor = 474, KeywordIdOn = 482, KeywordIdOff = 483, KeywordIdUsing = 492, KeywordIdIf = 753,
  KeywordIdThen = 754, KeywordIdEndIf = 755, KeywordIdElse = 756, KeywordIdElseIf = 757, KeywordIdFor = 758,
  KeywordIdStep = 759, KeywordIdNext = 760, KeywordIdWhile = 761, KeywordIdWend = 762, KeywordIdTo = 763,
  KeywordIdIterate = 764, KeywordIdCallIfExists = 767, KeywordIdRem = 770, KeywordIdHashIf = 771,
  KeywordIdRawText = 778, KeywordIdNew = 800, KeywordIdSet = 808, KeywordIdOption = 829,
};
