/*
 * Translates between the protocol's frames and plain values, without any input or output of its
 * own. The client uses the request encoders and reply decoders, the driver the opposite pair.
 * DecodeRequest is meant to be called again as bytes arrive: it keeps no state and starts from the
 * first byte each time.
 */
#include "device_protocol.h"

namespace lumivarden::device {
namespace {

// Size must be four times the number of words: fewer words leave zeros at the end, more would
// write past the array.
template <std::size_t Size>
std::array<std::uint8_t, Size> Words(std::initializer_list<std::uint32_t> words) {
    std::array<std::uint8_t, Size> frame{};
    std::size_t at = 0;
    for (std::uint32_t word : words) {
        StoreLe32(frame.data() + at, word);
        at += 4;
    }
    return frame;
}

}  // namespace

std::array<std::uint8_t, OpenRequestSize> EncodeOpenRequest(std::uint32_t access,
                                                            std::uint32_t shareMode) {
    return Words<OpenRequestSize>({OpOpen, access, shareMode});
}

std::array<std::uint8_t, ControlHeaderSize> EncodeControlHeader(std::uint32_t code,
                                                                std::uint32_t inputLength,
                                                                std::uint32_t outputCapacity) {
    return Words<ControlHeaderSize>({OpControl, code, inputLength, outputCapacity});
}

std::array<std::uint8_t, OpenReplySize> EncodeOpenReply(std::uint32_t status) {
    return Words<OpenReplySize>({status});
}

std::array<std::uint8_t, ControlReplyHeaderSize> EncodeControlReplyHeader(
    std::uint32_t status, std::uint32_t outputLength) {
    return Words<ControlReplyHeaderSize>({status, outputLength});
}

Request DecodeRequest(const std::uint8_t* data, std::size_t size) {
    Request request;
    // Still Incomplete, the default kind: the caller needs more bytes.
    if (size < 4) return request;
    const std::uint32_t op = LoadLe32(data);
    if (op == OpOpen) {
        if (size < OpenRequestSize) return request;
        request.kind = Request::Kind::Open;
        request.frameSize = OpenRequestSize;
        request.access = LoadLe32(data + 4);
        request.shareMode = LoadLe32(data + 8);
        return request;
    }
    if (op != OpControl) {
        request.kind = Request::Kind::Invalid;
        return request;
    }
    if (size < ControlHeaderSize) return request;
    request.code = LoadLe32(data + 4);
    request.inputLength = LoadLe32(data + 8);
    request.outputCapacity = LoadLe32(data + 12);
    // Judged from the header alone, so an oversized request is refused without waiting for its
    // input.
    if (request.inputLength > MaxPayload) {
        request.kind = Request::Kind::Invalid;
        return request;
    }
    // Subtracting cannot wrap, as size is at least 16 here. With an input length of 10, 20 bytes
    // are incomplete; 30 give a frameSize of 26, and the last 4 belong to the next frame.
    if (size - ControlHeaderSize < request.inputLength) return request;
    request.kind = Request::Kind::Control;
    request.frameSize = ControlHeaderSize + request.inputLength;
    // Points into the caller's buffer, so it is valid only as long as those bytes stay in place.
    request.input = data + ControlHeaderSize;
    return request;
}

ControlReply DecodeControlReply(const std::array<std::uint8_t, ControlReplyHeaderSize>& header,
                                std::uint32_t outputCapacity) {
    ControlReply reply;
    reply.status = LoadLe32(header.data());
    reply.outputLength = LoadLe32(header.data() + 4);
    reply.valid = reply.outputLength <= outputCapacity && reply.outputLength <= MaxPayload;
    return reply;
}

std::uint32_t DecodeOpenReply(const std::array<std::uint8_t, OpenReplySize>& reply) {
    return LoadLe32(reply.data());
}

}  // namespace lumivarden::device
