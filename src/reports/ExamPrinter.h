#pragma once

class DrawingSurface;
class QPrinter;

// Sends result sheets of a drawing surface to a printer.
class ExamPrinter
{
public:
    ExamPrinter() = delete;

    // Whether printer can print: a printer writing a file always can, the
    // system's only when a printer is installed. Otherwise shows "No printers
    // are installed." and gives false.
    static bool checkPrinter(const QPrinter& printer);
    // The result sheet of the surface's paint object in a job of its own,
    // page by page.
    static void printResult(DrawingSurface& surface, QPrinter& printer);
    // The sheet as one picture on one page at 300 dots per inch, as wide as
    // the page and cut at its bottom.
    static void print(DrawingSurface& surface, QPrinter& printer);
};
