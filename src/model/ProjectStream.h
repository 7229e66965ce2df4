#pragma once

#include "ExamTree.h"

class ValueReader;
class ValueWriter;

// The 48-byte raw block of question parameters, shared by the project
// stream and the question-base records. Padding is written as zeros and
// ignored when read; values are stored as read.
inline constexpr qsizetype QuestionParamsSize = 48;
void writeQuestionParams(ValueWriter& writer, const DefaultQuestionParams& params);
DefaultQuestionParams readQuestionParams(ValueReader& reader);
