#include "ResultWorkbook.h"

#include "AtomicSaveFile.h"
#include "Errors.h"
#include "FileSystem.h"
#include "ResultTable.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why the library failed. When one of its calls to the system failed, errno
// holds the reason (a full disk) and the library's own text names only its
// step ("ZIP_ERRNO"); otherwise the library's text says it.
QString failureReason(lxw_error error, int systemError)
{
    const bool fromSystem =
        error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE ||
        error == LXW_ERROR_READING_TMPFILE || error == LXW_ERROR_ZIP_FILE_OPERATION;
    if (fromSystem && systemError != 0)
        return FileSystem::errorText(systemError);
    return QString::fromUtf8(lxw_strerror(error));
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

    void text(lxw_row_t row, lxw_col_t column, QStringView value, lxw_format* format = nullptr)
    {
        // The library copies the text: a short one needs no bytes of its own.
        check(worksheet_write_string(m_sheet, row, column, Utf8Text(value).data(), format));
    }
    void number(lxw_row_t row, lxw_col_t column, double value)
    {
        check(worksheet_write_number(m_sheet, row, column, value, nullptr));
    }
    lxw_format* bold() const { return m_bold; }

    void close()
    {
        // Closing writes the file: a call to the system that fails there
        // leaves its reason in errno, and nothing earlier may stand for it.
        errno = 0;
        const lxw_error error = workbook_close(m_workbook);
        const int systemError = errno;
        m_workbook = nullptr;
        if (error != LXW_NO_ERROR)
            fail(error, systemError);
    }

private:
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(error, 0);
    }
    [[noreturn]] void fail(lxw_error error, int systemError) const
    {
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(m_shownPath, failureReason(error, systemError)));
    }

    QString m_shownPath;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
};

// The name of an XML part's root element: the first element after the
// declaration; empty when the head holds none.
QByteArray rootName(const QByteArray& head)
{
    qsizetype at = head.indexOf('<');
    while (at >= 0 && at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
        at = head.indexOf('<', at + 1);
    if (at < 0)
        return {};
    qsizetype end = at + 1;
    static const QByteArray nameEnds = " \t\r\n/>";
    while (end < head.size() && !nameEnds.contains(head[end]))
        ++end;
    return end < head.size() ? head.mid(at + 1, end - at - 1) : QByteArray();
}

// Whether the part ends with the end tag of its root, reading it through (the
// reading checks its CRC) and keeping only its start and its end.
bool partIsWhole(zip_t* archive, zip_uint64_t index)
{
    constexpr qsizetype EdgeSize = 512;
    zip_file_t* part = zip_fopen_index(archive, index, 0);
    if (!part)
        return false;
    QByteArray head;
    QByteArray tail;
    char buffer[1 << 16];
    zip_int64_t read;
    while ((read = zip_fread(part, buffer, sizeof buffer)) > 0) {
        if (head.size() < EdgeSize)
            head.append(buffer, qMin<qsizetype>(read, EdgeSize - head.size()));
        tail.append(buffer, read);
        tail.remove(0, qMax<qsizetype>(0, tail.size() - EdgeSize));
    }
    zip_fclose(part);
    const QByteArray root = rootName(head);
    return read == 0 && !root.isEmpty() && tail.trimmed().endsWith("</" + root + ">");
}

// Whether every XML part of the workbook is whole. The library does not check
// its writes to its temporary files: parts cut short there by a full disk
// leave a workbook that closes without an error and that no spreadsheet
// program opens.
bool workbookIsWhole(const QString& path)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool whole = count > 0;
    for (zip_int64_t i = 0; whole && i < count; ++i) {
        const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
        whole = !(name.endsWith(".xml") || name.endsWith(".rels")) ||
                partIsWhole(archive, zip_uint64_t(i));
    }
    zip_discard(archive);
    return whole;
}

// The name by which the library writes the save's temporary file: that of
// the open file itself where the system has one. In a folder others may
// write into, one of them could otherwise put a link under the file's name
// meanwhile and have the library write through it into another file.
QString nameOfOpenFile(const QFile& file)
{
#ifdef Q_OS_LINUX
    const QString byHandle = QStringLiteral("/proc/self/fd/%1").arg(file.handle());
    if (QFile::exists(byHandle))
        return byHandle;
#endif
    return file.fileName();
}

bool isNumber(ResultFieldKind kind)
{
    return kind != ResultFieldKind::Text;
}

} // namespace

void writeResultWorkbook(const ResultTable& table, const QList<int>& columns, const QString& path)
{
    FileSystem::checkPath(path);
    const QString shown = nativePath(path);
    const QString what = QStringLiteral("file \"%1\"").arg(shown);
    // The library writes the workbook into the save's own temporary
    // file, which our save then puts on the disk and renames over the file
    // chosen (through links, keeping its owner, group and mode): the name
    // holds the earlier file or the new one, whatever happens meanwhile, and
    // a failed or killed export leaves nothing that stays.
    AtomicSaveFile save(path);
    save.open(what);
    const QString unfinished = nameOfOpenFile(save.device());

    Workbook workbook(unfinished, shown);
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
    if (!workbookIsWhole(unfinished))
        throw FileError(QStringLiteral("Cannot write %1. The disk is full (the workbook's "
                                       "temporary files were cut short).")
                            .arg(what));
    save.commit(what);
}
