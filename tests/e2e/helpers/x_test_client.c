/* A small X client the end-to-end tests drive through its standard input:
 *   x_test_client window X Y W H RRGGBB   maps an override-redirect window of that colour
 *   x_test_client grab                    grabs the pointer on the root window
 *   x_test_client overlay H               acts as a compositing manager the way GNOME Shell
 *                                         does on X: owns _NET_WM_CM_S0 and lets the composite
 *                                         overlay window, through a window inside it, take
 *                                         the pointer over a bar H pixels high at the top
 * It prints "ready" once the server has done it, and undoes it and exits when a line (or
 * the end) arrives on its standard input. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

static int fail(const char* what) {
    fprintf(stderr, "x_test_client: %s\n", what);
    return 1;
}

/* Only the bar takes input; elsewhere the pointer passes through to the windows below. */
static void input_bar(xcb_connection_t* c, xcb_window_t w, uint16_t width, uint16_t height) {
    const xcb_rectangle_t bar = {0, 0, width, height};
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w,
                         0, 0, 1, &bar);
}

static int overlay(xcb_connection_t* c, xcb_screen_t* screen, uint16_t height) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof "_NET_WM_CM_S0" - 1, "_NET_WM_CM_S0"), NULL);
    xcb_composite_get_overlay_window_reply_t* cow = xcb_composite_get_overlay_window_reply(
        c, xcb_composite_get_overlay_window(c, screen->root), NULL);
    if (!atom || !cow)
        return fail("no composite overlay window");
    const uint16_t w = screen->width_in_pixels;
    input_bar(c, cow->overlay_win, w, height);
    xcb_window_t stage = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, stage, cow->overlay_win, 0, 0, w,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, NULL);
    input_bar(c, stage, w, height);
    xcb_map_window(c, stage);
    xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    free(cow);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return fail("usage: window X Y W H RRGGBB | grab | overlay H");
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
        if (overlay(c, screen, (uint16_t)atoi(argv[2])) != 0)
            return 1;
    } else {
        return fail("unknown command");
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* a round trip */
    printf("ready\n");
    fflush(stdout);

    char line[64];
    if (!fgets(line, sizeof line, stdin)) {
        /* The end of input also ends the test's hold. */
    }
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    xcb_disconnect(c);
    return 0;
}
