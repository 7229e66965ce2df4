#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>

struct ResultRecordHeader;
struct ResultValues;

// The stand-alone HTML page of one participation's result: heading, totals,
// and per subject its totals and a table of its questions, in one of four
// page languages (0 English, 1 Azerbaijani, 2 Russian, 3 Turkish; any other
// index gives Russian), with its own style sheet.

// Every text from the model or a row passes through here: "&" first, then
// "<", ">", the quotation mark and the apostrophe.
QString htmlEscape(const QString& text);
// The class and icon of a question's row by its result character.
QString rowClassForResult(QChar result);
QString iconForResult(QChar result);
// The page's style sheet: its lines joined by CR LF, no line break at the end.
const QString& reportCss();

// The page as a file: UTF-8 with a byte-order mark, lines joined by CR LF;
// generated is the time its footer states.
QByteArray buildResultHtml(const ResultRecordHeader& header, const ResultValues& values,
                           int languageIndex, const QDateTime& generated);
