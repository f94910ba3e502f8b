/*
 * Builds the model table from models.def, which is included twice. The first pass declares each
 * folder's factory and setting check; the second makes one row per model, in the file's order.
 * Silent models get rows with no functions, and makeModule gives them a SilentModule, the same as
 * it does for unknown names.
 */
#include "qmbd/model_registry.h"

namespace qmbd {

// Each model folder defines its factory and setting check in a namespace of its own name.
#define QMBD_MODEL(NAME, ID, FOLDER)                                                         \
    namespace FOLDER {                                                                       \
    std::shared_ptr<SimModule> makeModule(const BenchModule& desc,                           \
                                          std::shared_ptr<SimContext> context);              \
    bool checkSetting(const std::string& key, const std::string& value, std::string* error); \
    }
#define QMBD_SILENT_MODEL(NAME, ID)
#include "models.def"
#undef QMBD_MODEL
#undef QMBD_SILENT_MODEL

const std::vector<ModelRow>& modelRegistry() {
#define QMBD_MODEL(NAME, ID, FOLDER) {#NAME, ID, &FOLDER::makeModule, &FOLDER::checkSetting},
#define QMBD_SILENT_MODEL(NAME, ID) {#NAME, ID, nullptr, nullptr},
    // Built once, on the first call; C++ makes this static initialization thread-safe.
    static const std::vector<ModelRow> rows = {
#include "models.def"
    };
#undef QMBD_MODEL
#undef QMBD_SILENT_MODEL
    return rows;
}

const ModelRow* findModel(const std::string& name) {
    // A linear search by exact name, in which the first matching row wins.
    for (const auto& row : modelRegistry())
        if (name == row.name) return &row;
    return nullptr;
}

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    const ModelRow* row = findModel(desc.model);
    // A row without a factory falls through to the silent module below, the same as an unknown
    // name.
    if (row && row->make) return row->make(desc, std::move(context));
    return std::make_shared<SilentModule>(desc.model);
}

}  // namespace qmbd
