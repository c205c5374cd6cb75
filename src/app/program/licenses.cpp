/*
 * Builds the licence text as one string and returns it without printing. The SDL and zlib headings
 * take their version numbers from the libraries themselves when the function is called, while the
 * FFmpeg notice carries none. It needs no App and no started session.
 */
#include "app/program/application.h"

#include <cstdio>

#include <SDL.h>
#include <zlib.h>

namespace kavel {

std::string licenseNotices() {
    SDL_version sdl{};
    // Reports the SDL library actually loaded, which can differ from the headers used to build,
    // and works before SDL_Init.
    SDL_GetVersion(&sdl);
    char sdlVersion[32];
    // Each part is an 8-bit number, so the longest result, "255.255.255", takes 12 bytes with its
    // terminator and fits the buffer.
    std::snprintf(sdlVersion, sizeof sdlVersion, "%u.%u.%u", sdl.major, sdl.minor, sdl.patch);
    std::string text;
    text += "Ostra\n"
            "Copyright (C) the Ostra developers.\n"
            "This program is free software: you can redistribute it and/or modify it under the terms of\n"
            "the GNU General Public License as published by the Free Software Foundation, either version 3\n"
            "of the License, or (at your option) any later version. It is distributed WITHOUT ANY WARRANTY;\n"
            "see the GNU General Public License for details.\n\n";
    // The std::string starts the chain because two character pointers cannot be added.
    text += std::string("SDL2 ") + sdlVersion +
            "\n"
            "Simple DirectMedia Layer, Copyright (C) 1997-2024 Sam Lantinga <slouken@libsdl.org>.\n"
            "This software is provided 'as-is', without any express or implied warranty. Permission is\n"
            "granted to anyone to use it for any purpose, including commercial applications, and to alter\n"
            "it and redistribute it freely, subject to the restrictions of the zlib license.\n\n";
    text += std::string("zlib ") + zlibVersion() +
            "\n"
            "Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler.\n"
            "This software is provided 'as-is', without any express or implied warranty, under the zlib\n"
            "license.\n\n";
    // The last notice ends with a single newline; the ones before it end with a blank line as
    // separator.
    text += "libavcodec and libavutil (FFmpeg)\n"
            "FFmpeg is free software; you can redistribute it and/or modify it under the terms of the GNU\n"
            "Lesser General Public License as published by the Free Software Foundation; either version 2.1\n"
            "of the License, or (at your option) any later version. The builds this program links may\n"
            "include parts under the GNU General Public License, version 2 or later. Source code is\n"
            "available from https://ffmpeg.org/.\n";
    return text;
}

} // namespace kavel
