/*
 * Simulates a QMB63 carrier on one slot. Command words arrive through onWords, which the link
 * routes word by word to handle. The handlers in qmb63_commands.cpp answer, change the divider, or
 * start and stop a paced stream. The stream callback samples a locked snapshot of the boards once
 * per batch. Meanwhile the admin `board` command may change a channel value from another thread,
 * which is why boards_ sits behind m_ and divider_ and streaming_ are atomics.
 */
#include "qmb63_sim.h"

#include "qmb63_protocol.h"

namespace qmbd {

namespace {
// The largest batch handed to one stream callback.
constexpr size_t MAX_FRAMES_PER_BATCH = 2048;
}  // namespace

// context_ is declared before link_, so it is already moved in when link_ is built from it.
Qmb63Sim::Qmb63Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : serial_(desc.serial),
      slot_(desc.slot),
      context_(std::move(context)),
      link_(context_),
      boards_(qmb63::boardsOfSpec(desc)) {}

// Stops the stream, whose callback captures this, before the members go away.
Qmb63Sim::~Qmb63Sim() { stopStream(); }

std::vector<ModelCommand> Qmb63Sim::adminCommands() {
    // The usage text names CRATE and SLOT ahead of the three words checked here. The bounds keep
    // the 1-based position and channel inside the arrays.
    return {{"board", "POS(1-8) CH(1-2) VALUE",
             [this](const AdminWords& args) {
                 long pos = 0, ch = 0;
                 double v = 0;
                 if (args.size() != 3 || !adminInteger(args[0], 1, qmb63::POSITIONS, &pos) ||
                     !adminInteger(args[1], 1, 2, &ch) || !adminReal(args[2], -1e9, 1e9, &v))
                     return AdminReply::refused("board CRATE SLOT POS(1-8) CH(1-2) VALUE");
                 setChannelValue(static_cast<int>(pos), static_cast<int>(ch), v);
                 return AdminReply::accepted("board " + args[0] + " " + args[1] + " " + args[2]);
             }},
            faults_.adminCommand(),
            stall_.adminCommand()};
}

qmb63::Boards Qmb63Sim::boards() const {
    // Returns a copy taken under the lock, so a caller sees one consistent set of boards.
    std::lock_guard<std::mutex> g(m_);
    return boards_;
}

void Qmb63Sim::setChannelValue(int position, int channel, double value) {
    std::lock_guard<std::mutex> g(m_);
    boards_[static_cast<size_t>(position - 1)].value[static_cast<size_t>(channel - 1)] = value;
}

void Qmb63Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

void Qmb63Sim::detach() {
    // The stream stops before the link loses its sink.
    stopStream();
    link_.detach();
}

uint32_t Qmb63Sim::answer(uint32_t code, uint32_t data) const {
    return qmb63_command(code, slot_, data);
}

void Qmb63Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

void Qmb63Sim::startStream() {
    // A second start keeps the running stream and its rate.
    if (stream_.running()) return;
    streaming_ = true;
    auto out = std::make_shared<std::vector<uint32_t>>();
    // The frame rate is the divider's rate scaled by the context's speed. The output buffer is
    // shared by every callback and reused.
    stream_.start(qmb63_frame_rate(divider_) * context_->speed(), MAX_FRAMES_PER_BATCH,
                  [this, out](size_t frames) {
                      // One frame is built per batch, so a changed value shows from the next batch
                      // on.
                      const qmb63::Boards b = boards();
                      uint32_t frame[QMB63_FRAME_WORDS];
                      for (int p = 0; p < qmb63::POSITIONS; ++p)
                          frame[p] =
                              qmb63_pack_samples(qmb63::channelCode(b[static_cast<size_t>(p)], 0),
                                                 qmb63::channelCode(b[static_cast<size_t>(p)], 1));
                      out->clear();
                      for (size_t f = 0; f < frames; ++f)
                          if (stall_.sendsFrame())
                              out->insert(out->end(), frame, frame + QMB63_FRAME_WORDS);
                      link_.sendData(out->data(), out->size());
                  });
}

void Qmb63Sim::stopStream() {
    stream_.stop();
    streaming_ = false;
}

}  // namespace qmbd
