/* A small X client the end-to-end tests drive through its standard input:
 *   x_test_client window X Y W H RRGGBB   maps an override-redirect window of that colour
 *   x_test_client grab                    grabs the pointer on the root window
 * It prints "ready" once the server has done it, and undoes it and exits when a line (or
 * the end) arrives on its standard input. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static int fail(const char* what) {
    fprintf(stderr, "x_test_client: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return fail("usage: window X Y W H RRGGBB | grab");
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
