#include "ZipWriter.h"

#include "Errors.h"

#include <QIODevice>
#include <vector>
#include <zip.h>

// libzip writes an archive through a "source": ours puts the archive on a
// QIODevice. libzip writes each entry's local header, then its data, and
// seeks back to complete the header, so the device must allow seeking.
// Positions seen by libzip are relative to where the archive starts.
struct ZipWriter::State
{
    State(QIODevice& device) : device(device), start(device.pos()) { zip_error_init(&error); }
    ~State()
    {
        if (archive)
            zip_discard(archive);
        zip_error_fini(&error);
    }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        // No exception may cross libzip's C frames (a growing device can
        // run out of memory): it becomes a libzip error instead.
        auto* state = static_cast<State*>(userdata);
        try {
            return state->command(data, len, cmd);
        } catch (...) {
            return state->fail(ZIP_ER_MEMORY);
        }
    }

    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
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
            return zip_error_to_data(&error, data, len);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_BEGIN_WRITE:
            return device.seek(start) ? 0 : fail(ZIP_ER_SEEK);
        case ZIP_SOURCE_READ: {
            const qint64 count = device.read(static_cast<char*>(data), qint64(len));
            return count >= 0 ? count : fail(ZIP_ER_READ);
        }
        case ZIP_SOURCE_WRITE: {
            const qint64 count = device.write(static_cast<const char*>(data), qint64(len));
            return count == qint64(len) ? count : fail(ZIP_ER_WRITE);
        }
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t target = zip_source_seek_compute_offset(
                zip_uint64_t(device.pos() - start), zip_uint64_t(device.size() - start), data, len,
                &error);
            if (target < 0)
                return -1;
            return device.seek(start + target) ? 0 : fail(ZIP_ER_SEEK);
        }
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_TELL_WRITE:
            return device.pos() - start;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE: // a partial archive may stay on the device
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t fail(int code)
    {
        zip_error_set(&error, code, 0);
        return -1;
    }

    [[noreturn]] void raise(const QString& action, zip_error_t* zipError)
    {
        throw Exception(QStringLiteral("Cannot %1 the zip archive: %2")
                            .arg(action, QString::fromUtf8(zip_error_strerror(zipError))));
    }

    QIODevice& device;
    const qint64 start;
    zip_error_t error;
    zip_t* archive = nullptr;
    std::vector<QByteArray> entryBytes;
};

ZipWriter::ZipWriter(QIODevice& stream) : f(std::make_unique<State>(stream))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&State::callback, f.get(), &error);
    if (source)
        f->archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!f->archive) {
        zip_source_free(source);
        f->raise(QStringLiteral("create"), &error);
    }
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::addEntry(const QString& name, const QByteArray& bytes)
{
    if (!f->archive)
        throw Exception(QStringLiteral("The zip archive is already closed"));
    // The format keeps a name's length in 16 bits; libzip would store a
    // longer one cut to that length modulo 65,536.
    const QByteArray encodedName = name.toUtf8();
    if (encodedName.size() > 0xFFFF)
        throw Exception(QStringLiteral("The zip archive cannot hold an entry name of %1 bytes")
                            .arg(encodedName.size()));
    zip_source_t* source = zip_source_buffer(f->archive, bytes.constData(), bytes.size(), 0);
    if (!source)
        f->raise(QStringLiteral("add to"), zip_get_error(f->archive));
    const zip_int64_t index =
        zip_file_add(f->archive, encodedName.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        f->raise(QStringLiteral("add to"), zip_get_error(f->archive));
    }
    f->entryBytes.push_back(bytes);
    if (zip_set_file_compression(f->archive, zip_uint64_t(index), ZIP_CM_DEFLATE, ZipDeflateLevel) <
        0)
        f->raise(QStringLiteral("add to"), zip_get_error(f->archive));
}

void ZipWriter::close()
{
    if (!f->archive)
        throw Exception(QStringLiteral("The zip archive is already closed"));
    if (zip_close(f->archive) < 0)
        f->raise(QStringLiteral("write"), zip_get_error(f->archive));
    f->archive = nullptr;
    f->entryBytes.clear();
}
