#include "gs08sim/protocol.h"

#include <algorithm>

namespace gs08sim {

void RequestParser::feed(const std::uint8_t* bytes, std::size_t count) {
    if (bytes && count) buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void RequestParser::reset() {
    dropped_ += buffer_.size();
    buffer_.clear();
}

bool RequestParser::next(Request* out) {
    std::size_t start = 0;
    bool found = false;
    while (start < buffer_.size()) {
        if (buffer_[start] != REQUEST_START) {
            ++start;
            ++dropped_;
            continue;
        }
        if (buffer_.size() - start < 2) break;  // wait for the command byte
        int code = -1;
        const CommandRow row =
            decodeCommandByte(buffer_[start + 1], &code) ? commandRow(code) : CommandRow{0, 0, 0};
        if (row.tx < 2) {  // not a command: this 0xAA was noise
            ++start;
            ++dropped_;
            continue;
        }
        if (buffer_.size() - start < row.tx) break;  // frame not complete yet
        if (parseRequest(buffer_.data() + start, row.tx, out)) {
            start += row.tx;
            found = true;
            break;
        }
        ++badChecksums_;
        ++start;  // resynchronise: a real frame may begin inside the bad one
        ++dropped_;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    return found;
}

}  // namespace gs08sim
