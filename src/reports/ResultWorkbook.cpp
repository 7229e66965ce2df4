#include "ResultWorkbook.h"

#include "Errors.h"
#include "FileSystem.h"
#include "ResultTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <xlsxwriter.h>

namespace {

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A workbook being written; closed (and so written out) by close(), or
// given up when it goes.
class Workbook
{
public:
    Workbook(const QString& path, const QString& shownPath) : m_shownPath(shownPath)
    {
        // Constant memory: every line goes to a temporary file as soon as the
        // next one starts, so a large report needs no more memory than a
        // line.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook)
            throw FileError(QStringLiteral("Cannot create file \"%1\".").arg(m_shownPath));
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
    }
    ~Workbook()
    {
        if (m_workbook)
            workbook_close(m_workbook);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    void text(lxw_row_t row, lxw_col_t column, const QString& value, lxw_format* format = nullptr)
    {
        check(worksheet_write_string(m_sheet, row, column, value.toUtf8().constData(), format));
    }
    void number(lxw_row_t row, lxw_col_t column, double value)
    {
        check(worksheet_write_number(m_sheet, row, column, value, nullptr));
    }
    lxw_format* bold() const { return m_bold; }

    void close()
    {
        const lxw_error error = workbook_close(m_workbook);
        m_workbook = nullptr;
        check(error);
    }

private:
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(m_shownPath, QString::fromUtf8(lxw_strerror(error))));
    }

    QString m_shownPath;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
};

bool isNumber(ResultFieldKind kind)
{
    return kind != ResultFieldKind::Text;
}

} // namespace

void writeResultWorkbook(const ResultTable& table, const QList<int>& columns, const QString& path)
{
    FileSystem::checkPath(path);
    const QString shown = nativePath(path);
    // Written beside the target and renamed into place at the end, so that a
    // failure leaves any earlier file untouched.
    QTemporaryFile unfinished(
        QFileInfo(path).absoluteDir().filePath(QStringLiteral("XXXXXX.unfinished")));
    if (!unfinished.open())
        throw FileError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shown, unfinished.errorString()));
    unfinished.close();
    // The export is the organiser's file, not a private temporary one.
    unfinished.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);

    Workbook workbook(unfinished.fileName(), shown);
    const QList<ResultField>& fields = table.fields();
    for (int c = 0; c < columns.size(); ++c)
        workbook.text(0, lxw_col_t(c), fields[columns[c]].label, workbook.bold());
    for (int row = 0; row < table.size(); ++row) {
        for (int c = 0; c < columns.size(); ++c) {
            const int field = columns[c];
            const QVariant value = table.value(row, field);
            if (value.isNull())
                continue;
            if (isNumber(fields[field].kind))
                workbook.number(lxw_row_t(row + 1), lxw_col_t(c), value.toDouble());
            else
                workbook.text(lxw_row_t(row + 1), lxw_col_t(c), value.toString());
        }
    }
    workbook.close();

    // The finished workbook goes to the disk first, then takes the name in
    // one rename, which replaces an earlier file in the same step: the name
    // holds the earlier file or the new one, whatever happens meanwhile.
    QFile finished(unfinished.fileName());
    if (!finished.open(QIODevice::ReadWrite))
        throw FileError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shown, finished.errorString()));
    FileSystem::flushToDisk(finished, QStringLiteral("file \"%1\"").arg(shown));
    finished.close();
    std::error_code error;
    std::filesystem::rename(QFileInfo(unfinished.fileName()).filesystemAbsoluteFilePath(),
                            QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (error)
        throw FileError(QStringLiteral("Cannot replace file \"%1\". %2")
                            .arg(shown, QString::fromLocal8Bit(error.message())));
}
