#include "ZipWriter.h"

#include "Errors.h"

#include <QIODevice>
#include <vector>
#include <zip.h>

// libzip writes an archive through a "source": ours puts the archive on a
// QIODevice. libzip writes each entry's local header, then its data, and
// seeks back to complete the header, so the device must allow seeking.
// Positions seen by libzip are relative to where the archive starts.
struct TZipWriter::TState
{
    TState(QIODevice& device) : Device(device), Start(device.pos()) { zip_error_init(&Error); }
    ~TState()
    {
        if (Archive)
            zip_discard(Archive);
        zip_error_fini(&Error);
    }

    static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        // No exception may cross libzip's C frames (a growing device can
        // run out of memory): it becomes a libzip error instead.
        auto* state = static_cast<TState*>(userdata);
        try {
            return state->Command(data, len, cmd);
        } catch (...) {
            return state->Fail(ZIP_ER_MEMORY);
        }
    }

    zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // Nothing to read back: the archive is always written anew.
            zip_stat_init(static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&Error, data, len);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_BEGIN_WRITE:
            return Device.seek(Start) ? 0 : Fail(ZIP_ER_SEEK);
        case ZIP_SOURCE_READ: {
            const qint64 count = Device.read(static_cast<char*>(data), qint64(len));
            return count >= 0 ? count : Fail(ZIP_ER_READ);
        }
        case ZIP_SOURCE_WRITE: {
            const qint64 count = Device.write(static_cast<const char*>(data), qint64(len));
            return count == qint64(len) ? count : Fail(ZIP_ER_WRITE);
        }
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t target = zip_source_seek_compute_offset(
                zip_uint64_t(Device.pos() - Start), zip_uint64_t(Device.size() - Start), data, len,
                &Error);
            if (target < 0)
                return -1;
            return Device.seek(Start + target) ? 0 : Fail(ZIP_ER_SEEK);
        }
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_TELL_WRITE:
            return Device.pos() - Start;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE: // a partial archive may stay on the device
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t Fail(int code)
    {
        zip_error_set(&Error, code, 0);
        return -1;
    }

    [[noreturn]] void Raise(const QString& action, zip_error_t* error)
    {
        throw Exception(QStringLiteral("Cannot %1 the zip archive: %2")
                            .arg(action, QString::fromUtf8(zip_error_strerror(error))));
    }

    QIODevice& Device;
    const qint64 Start;
    zip_error_t Error;
    zip_t* Archive = nullptr;
    std::vector<QByteArray> EntryBytes;
};

TZipWriter::TZipWriter(QIODevice& Stream) : f(std::make_unique<TState>(Stream))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&TState::Callback, f.get(), &error);
    if (source)
        f->Archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!f->Archive) {
        zip_source_free(source);
        f->Raise(QStringLiteral("create"), &error);
    }
}

TZipWriter::~TZipWriter() = default;

void TZipWriter::AddEntry(const QString& Name, const QByteArray& Bytes)
{
    if (!f->Archive)
        throw Exception(QStringLiteral("The zip archive is already closed"));
    zip_source_t* source = zip_source_buffer(f->Archive, Bytes.constData(), Bytes.size(), 0);
    if (!source)
        f->Raise(QStringLiteral("add to"), zip_get_error(f->Archive));
    const zip_int64_t index =
        zip_file_add(f->Archive, Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        f->Raise(QStringLiteral("add to"), zip_get_error(f->Archive));
    }
    f->EntryBytes.push_back(Bytes);
    if (zip_set_file_compression(f->Archive, zip_uint64_t(index), ZIP_CM_DEFLATE, ZipDeflateLevel) <
        0)
        f->Raise(QStringLiteral("add to"), zip_get_error(f->Archive));
}

void TZipWriter::Close()
{
    if (!f->Archive)
        throw Exception(QStringLiteral("The zip archive is already closed"));
    if (zip_close(f->Archive) < 0)
        f->Raise(QStringLiteral("write"), zip_get_error(f->Archive));
    f->Archive = nullptr;
    f->EntryBytes.clear();
}
