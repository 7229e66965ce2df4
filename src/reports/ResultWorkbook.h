#pragma once

#include <QList>
#include <QString>

class ResultTable;

// Writes columns of the result table, in the given order, as an .xlsx
// workbook to path: the captions in bold on the first line, then one line per
// row in table order; counts and scores as numbers, the rest as text. The
// file appears whole or not at all, replacing an earlier one as a save does
// (through links, keeping its owner, group and mode); raises FileError
// naming it.
void writeResultWorkbook(const ResultTable& table, const QList<int>& columns, const QString& path);
