#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cstring>
#include <curl/curl.h>
#include <exception>
#include <new>

// libcurl callbacks shared by the FTP and HTTP clients: received bytes are
// appended to a QByteArray up to a limit, bytes to send are read from one in
// place, and every transfer runs under the limits of TransferLimits.
namespace CurlSupport {

// What a callback of one transfer raised. No C++ exception may cross
// libcurl's C frames: unwinding through them ends the program or leaves the
// handle half-way through a transfer. A callback runs its body through
// guarded(), which keeps what the body raised and returns the code that
// makes libcurl end the transfer; the transfer then fails with reason().
class CallbackFault
{
public:
    template <typename Result, typename Body> Result guarded(Result abortCode, Body&& body) noexcept
    {
        try {
            return body();
        } catch (...) {
            // The first fault is the reason; later ones follow from it.
            if (!m_fault)
                m_fault = std::current_exception();
            return abortCode;
        }
    }

    // Why a callback ended the transfer; empty when none raised.
    QString reason() const
    {
        if (!m_fault)
            return QString();
        try {
            std::rethrow_exception(m_fault);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("the program ran out of memory during the transfer");
        } catch (const std::exception& error) {
            return QStringLiteral("the transfer failed in the program: %1")
                .arg(QString::fromUtf8(error.what()));
        } catch (...) {
            return QStringLiteral("the transfer failed in the program");
        }
    }

private:
    std::exception_ptr m_fault;
};

// The bytes to send and how far libcurl has read them.
struct ByteArrayReader
{
    const QByteArray* data;
    qsizetype offset = 0;
};

inline size_t readFromByteArray(char* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<ByteArrayReader*>(source);
    const size_t n = std::min(size * count, size_t(reader->data->size() - reader->offset));
    std::memcpy(out, reader->data->constData() + reader->offset, n);
    reader->offset += qsizetype(n);
    return n;
}

inline int seekInByteArray(void* source, curl_off_t offset, int origin)
{
    auto* reader = static_cast<ByteArrayReader*>(source);
    if (origin != SEEK_SET || offset < 0 || offset > reader->data->size())
        return CURL_SEEKFUNC_CANTSEEK;
    reader->offset = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

// The limits one transfer runs under: the bytes it may receive, the time it
// may go without moving a byte, and the time it may take in all. libcurl's
// own low-speed check averages over several seconds, so a small request that
// was sent at once could wait far longer than the stall limit for its reply;
// the progress callback asks stalled() instead. Every callback of the
// transfer runs through fault().
class TransferLimits
{
public:
    TransferLimits(qint64 maxReceived, long stallMs, long deadlineMs)
        : m_maxReceived(maxReceived), m_stallMs(stallMs), m_deadlineMs(deadlineMs)
    {
        m_sinceLastByte.start();
        m_sinceStart.start();
    }

    // Sets the deadline on the handle and, when target is given, lets the
    // received bytes go there. Call after every reset of the handle.
    void apply(CURL* curl, QByteArray* target)
    {
        m_target = target;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_deadlineMs);
        if (target) {
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        }
    }

    // Called from the progress callback with the bytes moved so far (both
    // directions); true when the transfer must end.
    bool stalled(curl_off_t moved)
    {
        if (moved != m_moved) {
            m_moved = moved;
            m_sinceLastByte.restart();
            return false;
        }
        m_stalled = m_stallMs > 0 && m_sinceLastByte.elapsed() > m_stallMs;
        return m_stalled;
    }

    CallbackFault& fault() { return m_fault; }

    // Why a transfer that ended with code was ended by one of the limits or
    // by a fault in one of its callbacks; empty when none of them ended it.
    QString endedBy(CURLcode code) const
    {
        const QString fault = m_fault.reason();
        if (!fault.isEmpty())
            return fault;
        if (m_overflowed)
            return QStringLiteral("the reply is larger than %1 bytes").arg(m_maxReceived);
        if (m_stalled)
            return QStringLiteral("no data for %1 ms").arg(m_stallMs);
        // libcurl rounds the time it has left up to whole milliseconds, so it
        // may end a transfer a little before the deadline by this clock; a
        // time-out well before it is the connect limit's.
        if (code == CURLE_OPERATION_TIMEDOUT &&
            m_sinceStart.elapsed() + DeadlineSlackMs >= m_deadlineMs)
            return QStringLiteral("no complete reply within %1 ms").arg(m_deadlineMs);
        return QString();
    }

private:
    static constexpr qint64 DeadlineSlackMs = 10;

    static size_t receive(char* data, size_t size, size_t count, void* limits)
    {
        auto* self = static_cast<TransferLimits*>(limits);
        return self->m_fault.guarded(size_t(0), [&] {
            const qint64 bytes = qint64(size * count);
            if (self->m_target->size() + bytes > self->m_maxReceived) {
                // Nothing past the limit is kept; libcurl ends the transfer.
                self->m_overflowed = true;
                return size_t(0);
            }
            self->m_target->append(data, qsizetype(bytes));
            return size * count;
        });
    }

    qint64 m_maxReceived;
    long m_stallMs;
    long m_deadlineMs;
    QByteArray* m_target = nullptr;
    curl_off_t m_moved = 0;
    QElapsedTimer m_sinceLastByte;
    QElapsedTimer m_sinceStart;
    bool m_stalled = false;
    bool m_overflowed = false;
    CallbackFault m_fault;
};

} // namespace CurlSupport
