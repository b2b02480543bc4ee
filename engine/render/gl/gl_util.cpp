/*
 * Wraps the creation and release of shader programs, textures and framebuffers. Program::build
 * goes through buildProgram, which compiles both stages and links them, and passes failures back
 * as text in error. Texture and Framebuffer release what they hold before creating anew and use an
 * id of 0 for "nothing held", so destroy can be repeated. The create methods change GL bindings
 * and do not restore the earlier ones.
 */
#include "engine/render/gl/gl_util.h"

#include <algorithm>
#include <cstdio>

namespace vl::gl {

namespace {

GLuint compile(GLenum type, std::string_view source, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* text = source.data();
    // The length is passed explicitly, so the source view need not end in a null character.
    GLint length = static_cast<GLint>(source.size());
    glShaderSource(s, 1, &text, &length);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint logLength = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &logLength);
        // At least one character, because GL reports a length of 0 when there is no log.
        std::string log(static_cast<std::size_t>(std::max(logLength, 1)), '\0');
        glGetShaderInfoLog(s, logLength, nullptr, log.data());
        if (error)
            *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                     " shader: " + log.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint buildProgram(std::string_view name, std::string_view vs, std::string_view fs,
                    std::string* error) {
    std::string why;
    GLuint v = compile(GL_VERTEX_SHADER, vs, &why);
    // The fragment stage is skipped when the vertex stage failed, so why keeps the vertex log.
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs, &why) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (error) *error = std::string(name) + ": " + why;
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them once the program goes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint logLength = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &logLength);
        std::string log(static_cast<std::size_t>(std::max(logLength, 1)), '\0');
        glGetProgramInfoLog(p, logLength, nullptr, log.data());
        if (error) *error = std::string(name) + ": link: " + log.c_str();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

bool Program::build(std::string_view name, std::string_view vs, std::string_view fs,
                    std::string* error) {
    // The old program goes first, so a failed build leaves id_ at 0 and not the previous program.
    if (id_) glDeleteProgram(id_);
    // Locations belong to one linked program and mean nothing in the next.
    locations_.clear();
    id_ = buildProgram(name, vs, fs, error);
    return id_ != 0;
}

GLint Program::location(const char* name) {
    for (const auto& [n, loc] : locations_)
        if (n == name) return loc;
    // A result of -1 is cached as well, so an absent uniform is looked up once; the glUniform
    // calls ignore that location.
    GLint loc = glGetUniformLocation(id_, name);
    locations_.emplace_back(name, loc);
    return loc;
}

void Texture::create(GLint internalFormat, int w, int h, GLenum format, GLenum type, GLint filter) {
    // Must come before the size is stored, since destroy resets width and height to 0.
    destroy();
    width = w;
    height = h;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Only level 0 is allocated, with undefined contents, so filter has to be one without mipmaps
    // or the texture would be incomplete. The texture stays bound afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Texture::destroy() {
    if (id) glDeleteTextures(1, &id);
    id = 0;
    width = height = 0;
}

// The textures are attached, not owned, and have to outlive the framebuffer's use.
bool Framebuffer::create(GLuint colorTexture, GLuint depthTexture, std::string* error) {
    destroy();
    glGenFramebuffers(1, &id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    if (colorTexture) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture,
                               0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        // With no colour attachment, drawing and reading colour are switched off; in GL 3.3 a draw
        // buffer that names a missing attachment makes the framebuffer incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depthTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Binds the default framebuffer, whichever one was bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char text[64];
        std::snprintf(text, sizeof text, "framebuffer incomplete (status 0x%04X)", status);
        if (error) *error = text;
        // Resets id to 0, so a failed create leaves nothing held.
        destroy();
        return false;
    }
    return true;
}

void Framebuffer::destroy() {
    if (id) glDeleteFramebuffers(1, &id);
    id = 0;
}

}  // namespace vl::gl
