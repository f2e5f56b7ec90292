#include "sim/replay.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "sim/backend.h"
#include "sim/recording.h"
#include "sim/script.h"

namespace sim {
namespace {

namespace rec = tessal::recording;

// The recorded answers to one call, with the events recorded before each.
struct Answers {
    std::vector<const rec::Call*> calls;
    std::vector<std::vector<rec::Event>> eventsBefore;
    std::size_t next = 0;
};

struct Replay {
    std::string path;
    std::vector<rec::Line> lines;
    std::map<std::string, Answers> answers;  // by match key
};

std::optional<Replay>& current() {
    static std::optional<Replay> replay;
    return replay;
}

bool& environmentRead() {
    static bool read = false;
    return read;
}

// Whether `call` is the adapter asking for the text of the last pending event's code, as
// it does inside its connection callback: that answer belongs to the event, and the
// events go on to the next call proper.
bool answersEvent(const rec::Call& call, const std::vector<rec::Event>& pending) {
    return call.entryPoint == entry::geterrstring::kName && !pending.empty() &&
           pending.back().message && call.args.size() == 2 &&
           call.args[0] == std::to_string(pending.back().message->eventCode);
}

Replay load(const std::string& path) {
    Replay replay;
    replay.path = path;
    try {
        // A FIFO or a device would block the caller, who holds the adapter's call lock, or
        // never end.
        if (const std::string why = rec::whyNotARegularFile(path); !why.empty())
            throw rec::FormatError(why);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw rec::FormatError("it cannot be opened");
        std::string dropped;
        replay.lines = rec::readRecording(in, &dropped);
        if (!dropped.empty())
            std::fprintf(stderr, "%sreplaying %s: %s\n", messages::kSimulator, path.c_str(),
                         dropped.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%scannot replay %s: %s\n", messages::kSimulator, path.c_str(),
                     e.what());
        replay.lines.clear();
    }
    std::vector<rec::Event> pending;
    for (const rec::Line& line : replay.lines) {
        if (const rec::Event* event = std::get_if<rec::Event>(&line)) {
            pending.push_back(*event);
            continue;
        }
        const rec::Call& call = std::get<rec::Call>(line);
        if (answersEvent(call, pending)) {
            replay.answers[rec::matchKey(call)].calls.push_back(&call);
            replay.answers[rec::matchKey(call)].eventsBefore.emplace_back();
            continue;
        }
        Answers& answers = replay.answers[rec::matchKey(call)];
        answers.calls.push_back(&call);
        answers.eventsBefore.push_back(std::move(pending));
        pending.clear();
    }
    return replay;
}

}  // namespace

void replayRecording(const std::string& path) {
    environmentRead() = true;
    current() = load(path);
}

void endReplay() {
    environmentRead() = true;
    current().reset();
}

namespace engine {
namespace {

class ReplayBackend : public Backend {
public:
    using Backend::answer;

    Answer answer(const entry::start& call, const rec::Call& recorded) override {
        Answer answer = otherwise(recorded);
        const auto& [login, options, log] = call.arguments;
        if (log != nullptr && lastAnswer_ != nullptr) {
            for (const std::string& text : lastAnswer_->log) log(text.c_str());
        }
        return answer;
    }

    Answer otherwise(const rec::Call& call) override {
        Answer answer;
        lastAnswer_ = answerTo(call, answer.eventsBefore);
        const std::string& name = call.entryPoint;
        if (lastAnswer_ == nullptr &&
            (entry::isQuery(name) || name == entry::geterrstring::kName)) {
            std::fprintf(stderr, "%sthe recording %s%s%s\n", messages::kSimulator,
                         current()->path.c_str(), messages::kNoAnswer,
                         rec::describeCall(call).c_str());
            std::fflush(stderr);
            answer.status = statuses::kNotInRecording;
            answer.text = "";
            return answer;
        }
        if (lastAnswer_ == nullptr) return answer;
        answer.status = lastAnswer_->status;
        answer.record = lastAnswer_->record;
        if (lastAnswer_->text) answer.text = lastAnswer_->text->c_str();
        return answer;
    }

private:
    // The recorded answer to `call`, with the events recorded before it; null when the
    // recording has none.
    static const rec::Call* answerTo(const rec::Call& call, std::vector<rec::Event>& events) {
        Replay& replay = *current();
        const auto found = replay.answers.find(rec::matchKey(call));
        if (found == replay.answers.end()) return nullptr;
        Answers& answers = found->second;
        if (answers.next == answers.calls.size()) return answers.calls.back();
        const std::size_t i = answers.next++;
        events = answers.eventsBefore[i];
        return answers.calls[i];
    }

    const rec::Call* lastAnswer_ = nullptr;  // the recorded call answered last
};

}  // namespace

Backend* replayBackend() {
    static ReplayBackend backend;
    if (!environmentRead()) {
        environmentRead() = true;
        // The process's environment as it is now, also on Windows, where the C runtime's
        // copy misses what a host sets after it started.
        const std::optional<std::string> path = tessal::host::environment(variables::kReplay);
        if (path && !path->empty()) {
            current() = load(*path);
            // The recording and the place in it live as long as the process.
            keepLoaded();
        }
    }
    return current() ? &backend : nullptr;
}

}  // namespace engine
}  // namespace sim
