// The input window on screen: window kind 1 of resource 1500, whose port the source's media
// view draws into, with the background, the info area and panels round it and the in/out bar
// under the controller. Every routine does nothing without a window (or without a source where
// it needs one).
#pragma once

#include <cstdint>

// Opens the window for the current source: 0, or -1 without a source or a view.
int16_t win_in_open();
// 0, or -1 without a source adapter or when the window layer fails.
int16_t win_in_create();
int16_t win_in_show(int16_t how);
void win_in_attach_view();
void win_in_dispose();
void win_in_resize();
void win_in_update();
void win_in_sv_size(int16_t code);
void win_in_activate();
void win_in_deactivate();
// A click at (h, v) in the window's coordinates with the modifier bits of an event record.
void win_in_click(int16_t h, int16_t v, uint16_t modifiers);
// Each loop turn: the view moves on while it plays, one sample a sample's duration; true
// while it plays.
bool win_in_idle();
// Whether closing may go on (asking text 6009 while a job runs with the batch window open).
bool win_in_confirm_close();
// Invalidates the view's picture so that it draws the frame again.
void win_in_eoc();
// The item's crop aspect and crop follow the window's (after a crop-aspect choice).
void win_in_store_crop_choice();
// The view aspect pop-up's choice (items 1-4; 5, custom, asks through the aspect dialog).
void win_in_choose_view_aspect(int16_t item);
// The Edit menu's Clear In/Out Points: the whole source becomes the item's range, the
// source's and the view's selection.
void win_in_clear_in_out();
// The shell's preview command: note 1407.
int16_t win_preview_close_cmd();
// Fills the slots of the engine, the batch and the views that the window answers.
void win_in_install();
