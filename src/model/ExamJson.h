#pragma once

#include "ExamTree.h"
#include "JsonWriter.h"

// Builders of the JSON values that several model objects share. Each writes
// one value (an object or an array) at the writer's current place.
void RectFToJSONObject(TJsonWriter& Json, const TRectF& Rect);
void MatrixToJSONObject(TJsonWriter& Json, const TMatrix& Matrix);
void FontToJSONObject(TJsonWriter& Json, const TFont& Font);
void FontStyleExtToJSONArray(TJsonWriter& Json, const TFont& Font);
void StringListToJSONArray(TJsonWriter& Json, const QStringList& Strings);
void DefaultDocumentParamsToJSONObject(TJsonWriter& Json, const TDefaultDocumentParams& Params);
