#pragma once
// How long the transport waits for the service, and how much of an answer it holds, in one
// place. A service that accepts the connection and never answers must not hold the host's
// window for the system's defaults (which can be an hour): a stalled step fails with these and
// nothing is committed. A text answer is held in memory whole, in a 32-bit process: one larger
// than its bound fails the verb (AnswerTooLargeError) instead of exhausting the address space. A
// file download goes to disk as it arrives; its bound keeps a runaway answer off the disk.
#include <cstdint>

namespace brenvik {

inline constexpr uint32_t kConnectTimeoutMs = 20000;
inline constexpr uint32_t kSendTimeoutMs = 30000;
inline constexpr uint32_t kReceiveTimeoutMs = 30000;

// Text answers: the request family, the text download, the upload's reply.
inline constexpr uint64_t kMaxTextAnswerBytes = 1u << 20;  // 1 MB
// Downloads into a file or a stream (a FIT file is a few MB at most).
inline constexpr uint64_t kMaxFileDownloadBytes = 256u << 20;  // 256 MB

}  // namespace brenvik
