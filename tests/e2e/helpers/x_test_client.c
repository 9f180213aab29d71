/* A small X client the end-to-end tests drive through its standard input:
 *   x_test_client window X Y W H RRGGBB   maps an override-redirect window of that colour
 *   x_test_client grab                    grabs the pointer on the root window
 *   x_test_client overlay H               acts as a compositing manager the way GNOME Shell
 *                                         does on X: owns _NET_WM_CM_S0 and lets the composite
 *                                         overlay window, through a window inside it, take
 *                                         the pointer over a bar H pixels high at the top
 *   x_test_client overlay-late H W N      the same as a restarted GNOME Shell does it: takes
 *                                         the overlay and the selection at once, and builds
 *                                         the bar only when a line arrives, after another
 *                                         client's window has come into the overlay and
 *                                         window W has been mapped N times since; the bar's
 *                                         window is mapped first and takes the pointer only
 *                                         once its input shape is set
 * It prints "ready" once the server has done it (for window, followed by the window's id;
 * overlay-late prints it again once the bar is there), and undoes it and exits when a line
 * (or the end) arrives on its standard input. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

static int fail(const char* what) {
    fprintf(stderr, "x_test_client: %s\n", what);
    return 1;
}

/* Only the top `height` rows take input; elsewhere the pointer passes through to the
 * windows below. */
static void input_rows(xcb_connection_t* c, xcb_window_t w, uint16_t width, uint16_t height) {
    const xcb_rectangle_t bar = {0, 0, width, height};
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w,
                         0, 0, 1, &bar);
}

static void round_trip(xcb_connection_t* c) {
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
}

/* The bar: a window filling the overlay that takes the pointer only over the bar. */
static void build_bar(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t cow,
                      uint16_t height, int shape_later) {
    const uint16_t w = screen->width_in_pixels;
    xcb_window_t stage = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, stage, cow, 0, 0, w, screen->height_in_pixels,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, NULL);
    if (shape_later) {
        /* Mapped taking no input at all; the bar's input comes after a round trip. */
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                             XCB_CLIP_ORDERING_UNSORTED, stage, 0, 0, 0, NULL);
        xcb_map_window(c, stage);
        round_trip(c);
        input_rows(c, stage, w, height);
    } else {
        input_rows(c, stage, w, height);
        xcb_map_window(c, stage);
    }
    input_rows(c, cow, w, height);
}

/* Whether a window of another client lies inside the overlay. */
static int overlay_has_child(xcb_connection_t* c, xcb_window_t cow) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, cow), NULL);
    const int found = tree && xcb_query_tree_children_length(tree) > 0;
    free(tree);
    return found;
}

/* Waits (with a deadline) until `window` has been mapped `count` times since its
 * StructureNotify was selected. */
static int wait_for_maps(xcb_connection_t* c, xcb_window_t window, int count) {
    int seen = 0;
    for (int i = 0; i < 1000 && seen < count; ++i) {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                ((xcb_map_notify_event_t*)e)->window == window)
                ++seen;
            free(e);
        }
        if (seen < count)
            usleep(10000);
    }
    return seen >= count;
}

static int overlay(xcb_connection_t* c, xcb_screen_t* screen, uint16_t height, int late,
                   xcb_window_t watched, int maps) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof "_NET_WM_CM_S0" - 1, "_NET_WM_CM_S0"), NULL);
    xcb_composite_get_overlay_window_reply_t* cow = xcb_composite_get_overlay_window_reply(
        c, xcb_composite_get_overlay_window(c, screen->root), NULL);
    if (!atom || !cow)
        return fail("no composite overlay window");
    const xcb_window_t overlay_win = cow->overlay_win;
    if (late) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, watched, XCB_CW_EVENT_MASK, &mask);
    }
    if (!late)
        build_bar(c, screen, overlay_win, height, 0);
    else
        /* A shell that is still starting lets the whole overlay take the pointer, so a
         * client that looks then stands in inside the overlay itself. */
        input_rows(c, overlay_win, screen->width_in_pixels, screen->height_in_pixels);
    xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    free(cow);
    if (!late)
        return 0;
    round_trip(c);
    printf("ready\n");
    fflush(stdout);
    char line[64];
    if (!fgets(line, sizeof line, stdin))
        return fail("no line to build the bar");
    for (int i = 0; i < 1000 && !overlay_has_child(c, overlay_win); ++i)
        usleep(10000);
    if (!overlay_has_child(c, overlay_win))
        return fail("no other client's window came into the overlay");
    if (!wait_for_maps(c, watched, maps))
        return fail("the watched window was not mapped often enough");
    build_bar(c, screen, overlay_win, height, 1);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return fail("usage: window X Y W H RRGGBB | grab | overlay H | overlay-late H W N");
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return fail("cannot open the display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    if (strcmp(argv[1], "window") == 0 && argc == 7) {
        xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {(uint32_t)strtoul(argv[6], NULL, 16), 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)atoi(argv[2]),
                          (int16_t)atoi(argv[3]), (uint16_t)atoi(argv[4]), (uint16_t)atoi(argv[5]),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
        round_trip(c);
        printf("ready 0x%x\n", w);
        fflush(stdout);
        goto hold;
    } else if (strcmp(argv[1], "grab") == 0) {
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, screen->root,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            NULL);
        if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS)
            return fail("the pointer grab failed");
        free(reply);
    } else if (strcmp(argv[1], "overlay") == 0 && argc == 3) {
        if (overlay(c, screen, (uint16_t)atoi(argv[2]), 0, XCB_NONE, 0) != 0)
            return 1;
    } else if (strcmp(argv[1], "overlay-late") == 0 && argc == 5) {
        if (overlay(c, screen, (uint16_t)atoi(argv[2]), 1, (xcb_window_t)strtoul(argv[3], NULL, 0),
                    atoi(argv[4])) != 0)
            return 1;
    } else {
        return fail("unknown command");
    }
    round_trip(c);
    printf("ready\n");
    fflush(stdout);

hold:;
    char line[64];
    if (!fgets(line, sizeof line, stdin)) {
        /* The end of input also ends the test's hold. */
    }
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    xcb_disconnect(c);
    return 0;
}
