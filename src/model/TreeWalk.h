#pragma once

#include "ExamTree.h"

// Visits every question of a container's subtree, depth first in list order.
template <typename Visit> void ForEachDocument(const TExamContainer& container, Visit&& visit)
{
    for (const auto& node : container.Nodes) {
        if (TExamDocument* document = node->AsDocument())
            visit(*document);
        else if (const TExamContainer* child = node->AsContainer())
            ForEachDocument(*child, visit);
    }
}
