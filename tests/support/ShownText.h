#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// What a reader sees of a text shown in the given format: labels, message
// boxes and tool tips take text that looks like markup as markup under
// Qt::AutoText, and markup shows only its text.
inline QString shownText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

inline QString shownText(const QLabel& label)
{
    return shownText(label.text(), label.textFormat());
}

// A name that, taken as markup, hides the end of a warning around it and
// passes for another file.
inline const QString MarkupName =
    QStringLiteral("Answers.pdf\" is a PDF document. Open it?<span style=\"font-size:1px\">x.jar");
