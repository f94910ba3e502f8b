// Item lookups shared by the value and list calls; the registry lock is held.
#ifndef UIRT_LIST_ITEMS_H
#define UIRT_LIST_ITEMS_H

#include "model.h"

namespace uirt {

// Index of the first item whose value equals value (numbers compare as numbers), or -1.
int findItemByValue(const CtrlState& state, const ItemValue& value);

}  // namespace uirt

#endif  // UIRT_LIST_ITEMS_H
