#pragma once

class QWidget;

// The three long-lived drawing surfaces (mainSurface, headerSurface,
// footerSurface) across a window that embeds them for a while.

// Takes back the surfaces that borrower embedded in its own panels, so that
// deleting borrower cannot delete them.
void takeBackDrawingSurfaces(QWidget& borrower);
// Makes the surfaces embedded in holder paint nothing and let go of what
// they showed. Call it before that content is freed: a paint, a key or an
// image action must never reach freed content.
void releaseSurfacesIn(const QWidget& holder);
// Replaces the three surfaces by new ones: the main surface's copy bitmaps
// are made anew, and the new surfaces take over the old ones' event handlers
// and question-base mode, so that whoever wired them keeps being called.
void renewDrawingSurfaces();
