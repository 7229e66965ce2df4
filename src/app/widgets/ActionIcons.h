#pragma once

#include <QIcon>

// What a tool button does, for its picture.
enum class ActionIcon
{
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    DeleteSelection, // part of a picture
    Delete,          // a page, question, subject, folder or file
    CaptureScreen,
    OpenFile,
    NewFilePage,
    NewItem,
    GoUp, // to the node above in the tree
    MoveUp,
    MoveDown,
    GoBack,
    Accept,
    Rename,
    View,
    AlignLeft,
    AlignHorizontalCenter,
    AlignRight,
    AlignTop,
    AlignVerticalCenter,
    AlignBottom,
    FillFromBase,
    ClearContent,
    Information,
    QuestionBase,
    Count
};

// The desktop icon theme's picture of the action where the theme has one,
// else the program's own.
QIcon actionIcon(ActionIcon action);
