#pragma once

#include "ExamTree.h"

class TValueReader;
class TValueWriter;

// The 48-byte raw block of question parameters, shared by the project
// stream and the question-base records. Padding is written as zeros and
// ignored when read; values are stored as read.
inline constexpr qsizetype DocumentParamsSize = 48;
void WriteDocumentParams(TValueWriter& Writer, const TDefaultDocumentParams& Params);
TDefaultDocumentParams ReadDocumentParams(TValueReader& Reader);
