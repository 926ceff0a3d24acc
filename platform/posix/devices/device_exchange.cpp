/*
 * Carries one request and its reply over a non-blocking socket within a single deadline.
 * ExchangeOpen and ExchangeControl encode the request, push it out with SendAll, collect the reply
 * with ReceiveAll and decode it. Both helpers try the socket first and call Wait only when it
 * would block. Replies carry no request number, so a connection must finish one exchange before
 * the next begins.
 */
#include "device_exchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "posix_io.h"

namespace lumivarden::device {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket until the deadline; the platform error on failure.
DWORD Wait(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Less than a millisecond left rounds down to 0 and counts as timed out. The check also
        // keeps a negative value from poll, which would wait forever.
        if (left.count() <= 0) return ERROR_SEM_TIMEOUT;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        // A hang-up or socket error also makes poll return above 0; the caller's next send or
        // receive then reports it.
        if (ready > 0) return ERROR_SUCCESS;
        if (ready < 0 && errno != EINTR) return ERROR_GEN_FAILURE;  // else wait what is left
    }
}

// The parts in order, in one call when the socket takes them all at once.
DWORD SendAll(int fd, iovec* parts, std::size_t count, Clock::time_point deadline) {
    for (;;) {
        // A control request without input has an empty second part. Sending only empty parts would
        // return 0, which is taken for a broken connection below.
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
        if (count == 0) return ERROR_SUCCESS;
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t sent = host::RetryOnInterrupt([&] { return sendmsg(fd, &message, MSG_NOSIGNAL); });
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const DWORD error = Wait(fd, POLLOUT, deadline)) return error;
            continue;
        }
        if (sent <= 0) return ERROR_BROKEN_PIPE;
        // With a 16-byte header and 100 bytes of input, sent = 50 uses up the header, then takes
        // 34 from the input and stops there with 66 left for the next round.
        for (; sent > 0; ++parts, --count) {  // past what went, part by part
            const std::size_t taken = std::min(static_cast<std::size_t>(sent), parts->iov_len);
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + taken;
            parts->iov_len -= taken;
            sent -= static_cast<ssize_t>(taken);
            if (parts->iov_len > 0) break;
        }
    }
}

DWORD ReceiveAll(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t got = host::RetryOnInterrupt([&] { return recv(fd, data, size, 0); });
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const DWORD error = Wait(fd, POLLIN, deadline)) return error;
        } else {
            return ERROR_BROKEN_PIPE;  // closed early, or the connection broke
        }
    }
    return ERROR_SUCCESS;
}

Clock::time_point Deadline() {
    return Clock::now() + std::chrono::milliseconds(ExchangeTimeoutMilliseconds);
}

}  // namespace

DWORD ExchangeOpen(int fd, DWORD access, DWORD shareMode) {
    // One deadline covers sending and receiving, so a slow send leaves less time for the reply.
    const auto deadline = Deadline();
    auto request = EncodeOpenRequest(access, shareMode);
    std::array<std::uint8_t, OpenReplySize> reply;
    iovec part{request.data(), request.size()};
    if (const DWORD error = SendAll(fd, &part, 1, deadline)) return error;
    if (const DWORD error = ReceiveAll(fd, reply.data(), reply.size(), deadline)) return error;
    return DecodeOpenReply(reply);
}

DWORD ExchangeControl(int fd, DWORD code, const void* input, DWORD inputSize, void* output,
                      DWORD outputSize, DWORD* returned, bool* broken) {
    // A buffer of 100000 bytes is announced as 65536, the most a reply may carry.
    const std::uint32_t capacity = outputSize < MaxPayload ? outputSize : MaxPayload;
    auto header = EncodeControlHeader(code, inputSize, capacity);

    const auto deadline = Deadline();
    std::array<std::uint8_t, ControlReplyHeaderSize> replyHeader;
    // The header and the input in one call: sendmsg only reads the input.
    iovec parts[] = {{header.data(), header.size()}, {const_cast<void*>(input), inputSize}};
    DWORD error = SendAll(fd, parts, 2, deadline);
    if (!error) error = ReceiveAll(fd, replyHeader.data(), replyHeader.size(), deadline);
    if (!error) {
        const ControlReply reply = DecodeControlReply(replyHeader, capacity);
        // The length is checked before any byte goes into the caller's buffer, so a reply that
        // claims too much is never read.
        error = reply.valid ? ReceiveAll(fd, static_cast<std::uint8_t*>(output), reply.outputLength,
                                         deadline)
                            : ERROR_INVALID_DATA;
        if (!error) {
            *returned = reply.outputLength;
            // A failing status from the driver still came in a complete reply, so the stream is in
            // step and *broken stays as it was.
            return reply.status;
        }
    }
    *broken = true;
    return error;
}

}  // namespace lumivarden::device
