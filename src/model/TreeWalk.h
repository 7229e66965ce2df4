#pragma once

#include "ExamTree.h"

// Visits every question of a container's subtree, depth first in list order.
template <typename Visit> void forEachQuestion(const ExamContainer& container, Visit&& visit)
{
    for (const auto& node : container.nodes) {
        if (Question* document = node->asQuestion())
            visit(*document);
        else if (const ExamContainer* child = node->asContainer())
            forEachQuestion(*child, visit);
    }
}
