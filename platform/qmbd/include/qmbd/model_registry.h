// The module models qmbd knows: one row per model (name, module-type id, factory). The server
// builds every module through this table and never names a model itself. The rows are in
// src/models.def; "Adding a model" in platform/qmbd/README.md says how to add one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qmbd/bench.h"
#include "qmbd/sim.h"

namespace qmbd {

// Builds the module of a bench slot; its settings have passed the row's check.
using ModelFactory = std::shared_ptr<SimModule> (*)(const BenchModule& desc,
                                                    std::shared_ptr<SimContext> context);
// Checks one `key value` setting of a slot line; false with a message when the model has no
// such key or the value does not fit.
using ModelSettingCheck = bool (*)(const std::string& key, const std::string& value,
                                   std::string* error);

struct ModelRow {
    const char* name;
    uint16_t moduleId;
    ModelFactory make;               // null: no simulation yet, the slot holds a silent module
    ModelSettingCheck checkSetting;  // null with `make`
};

const std::vector<ModelRow>& modelRegistry();
const ModelRow* findModel(const std::string& name);  // null when the registry has no such model

// The module of a bench slot: the model's simulation, or a silent module for models without
// one and for bare module-type ids.
std::shared_ptr<SimModule> makeModule(const BenchModule& desc, std::shared_ptr<SimContext> context);

}  // namespace qmbd
