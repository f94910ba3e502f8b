// A simulated module's switch for failing its commands: the admin command
// `fail-command CRATE SLOT COMMAND N` makes the module answer the next N of the named command
// with an error instead of carrying it out. Each model names its commands once (its command
// table) and asks `take` before it handles one.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qmbd/admin.h"
#include "qmbd/sim.h"

namespace qmbd {

class CommandFaults {
public:
    // `names`: the command names the switch takes; a command's index is its place here.
    explicit CommandFaults(std::vector<std::string> names)
        : names_(std::move(names)), pending_(new std::atomic<int>[names_.size()]) {
        for (std::size_t i = 0; i < names_.size(); ++i) pending_[i] = 0;
    }

    // True, counting one off, when command `index` is to fail now.
    bool take(std::size_t index) {
        return index < names_.size() && SimContext::takeOne(pending_[index]);
    }

    // The admin command row of the switch.
    ModelCommand adminCommand() {
        return {
            "fail-command", "COMMAND N", [this](const AdminWords& args) {
                long n = 0;
                if (args.size() == 2 && adminInteger(args[1], 0, 1000000, &n))
                    for (std::size_t i = 0; i < names_.size(); ++i)
                        if (args[0] == names_[i]) {
                            pending_[i] = static_cast<int>(n);
                            return AdminReply::accepted("fail-command " + args[0] + " " + args[1]);
                        }
                std::string usage = "fail-command CRATE SLOT COMMAND N; commands:";
                for (const std::string& name : names_) usage += " " + name;
                return AdminReply::refused(usage);
            }};
    }

    // The names of a model's command table, whose rows carry a `name`, in table order.
    template <typename Row>
    static std::vector<std::string> namesOf(const std::vector<Row>& rows) {
        std::vector<std::string> names;
        for (const Row& row : rows) names.push_back(row.name);
        return names;
    }

private:
    std::vector<std::string> names_;
    std::unique_ptr<std::atomic<int>[]> pending_;
};

}  // namespace qmbd
