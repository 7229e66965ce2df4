#pragma once

#include "ExamTree.h"
#include "JsonWriter.h"

// Builders of the JSON values that several model objects share. Each writes
// one value (an object or an array) at the writer's current place.
void rectFToJsonObject(JsonWriter& json, const RectF& rect);
void matrixToJsonObject(JsonWriter& json, const Matrix& matrix);
void fontToJsonObject(JsonWriter& json, const Font& font);
void fontStyleExtToJsonArray(JsonWriter& json, const Font& font);
void stringListToJsonArray(JsonWriter& json, const QStringList& strings);
void defaultQuestionParamsToJsonObject(JsonWriter& json, const DefaultQuestionParams& params);
