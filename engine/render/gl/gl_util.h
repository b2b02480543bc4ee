// Small GL helpers of the backend: shader programs with cached uniform locations, textures
// and framebuffers. Only files in this folder include it.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::gl {

// Compiles and links a program; on failure returns 0 and writes the GL log into error.
GLuint buildProgram(std::string_view name, std::string_view vertexSource,
                    std::string_view fragmentSource, std::string* error);

// A linked program and the locations of its uniforms (looked up once by name).
class Program {
  public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool build(std::string_view name, std::string_view vs, std::string_view fs, std::string* error);
    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void use() const { glUseProgram(id_); }
    // -1 when the program has no such active uniform.
    GLint location(const char* name);

    void set(const char* name, float v) { glUniform1f(location(name), v); }
    void set(const char* name, int v) { glUniform1i(location(name), v); }
    void set(const char* name, float x, float y) { glUniform2f(location(name), x, y); }
    void set(const char* name, float x, float y, float z) { glUniform3f(location(name), x, y, z); }
    void set(const char* name, float x, float y, float z, float w) {
        glUniform4f(location(name), x, y, z, w);
    }
    void setMat4(const char* name, const float* m) {
        glUniformMatrix4fv(location(name), 1, GL_FALSE, m);
    }

  private:
    GLuint id_ = 0;
    std::vector<std::pair<std::string, GLint>> locations_;
};

// A 2D texture of a format and size.
struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
    void create(GLint internalFormat, int w, int h, GLenum format, GLenum type, GLint filter);
    void destroy();
    ~Texture() { destroy(); }
};

// A framebuffer over existing textures (colour may be 0: depth only).
struct Framebuffer {
    GLuint id = 0;
    // Returns false (with the status in error) when incomplete.
    bool create(GLuint colorTexture, GLuint depthTexture, std::string* error);
    void destroy();
    ~Framebuffer() { destroy(); }
};

}  // namespace vl::gl
