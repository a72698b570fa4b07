#pragma once
// 4x4 float matrices in the row-vector convention the page code is written
// in: a point is transformed as p' = p x M, and a chain world x view x
// projection applies world first. Stored row-major; handed to GLSL as is
// (GLSL reads it column-major, i.e. transposed, so `M * v` in the shader
// equals `v x M` here).
#include <cmath>

namespace render {

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 Identity() { return {}; }
    static Mat4 Scaling(float x, float y, float z)
    {
        Mat4 r;
        r.m[0][0] = x;
        r.m[1][1] = y;
        r.m[2][2] = z;
        return r;
    }
    static Mat4 Translation(float x, float y, float z)
    {
        Mat4 r;
        r.m[3][0] = x;
        r.m[3][1] = y;
        r.m[3][2] = z;
        return r;
    }
    // About x (y towards z): a positive angle tips the top of the page
    // plane away from the viewer, who looks along +z.
    static Mat4 RotationX(float a)
    {
        Mat4 r;
        const float c = std::cos(a), s = std::sin(a);
        r.m[1][1] = c;
        r.m[1][2] = s;
        r.m[2][1] = -s;
        r.m[2][2] = c;
        return r;
    }
    // Counter-clockwise about z (x towards y).
    static Mat4 RotationZ(float a)
    {
        Mat4 r;
        const float c = std::cos(a), s = std::sin(a);
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        return r;
    }
    // Left-handed orthographic projection of a w x h view centred on the
    // origin, depth zn..zf mapped to GL's -1..1.
    static Mat4 OrthoLH(float w, float h, float zn, float zf)
    {
        Mat4 r;
        r.m[0][0] = 2.0f / w;
        r.m[1][1] = 2.0f / h;
        r.m[2][2] = 2.0f / (zf - zn);
        r.m[3][2] = -(zf + zn) / (zf - zn);
        return r;
    }

    Mat4 operator*(const Mat4& b) const
    {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }

    // p x M for the point (x, y, 0, 1); returns x and y.
    void TransformPoint(float x, float y, float& ox, float& oy) const
    {
        ox = x * m[0][0] + y * m[1][0] + m[3][0];
        oy = x * m[0][1] + y * m[1][1] + m[3][1];
    }

    const float* Data() const { return &m[0][0]; }
};

// 2-D affine transform of texture coordinates, row-vector convention:
// (u, v, 1) x T. Stored as a 3x3 row-major matrix.
struct TexMat {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static TexMat Scaling(float x, float y)
    {
        TexMat r;
        r.m[0][0] = x;
        r.m[1][1] = y;
        return r;
    }
    static TexMat Translation(float x, float y)
    {
        TexMat r;
        r.m[2][0] = x;
        r.m[2][1] = y;
        return r;
    }
    static TexMat Rotation(float a)
    {
        TexMat r;
        const float c = std::cos(a), s = std::sin(a);
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        return r;
    }
    TexMat operator*(const TexMat& b) const
    {
        TexMat r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float s = 0;
                for (int k = 0; k < 3; ++k)
                    s += m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
    const float* Data() const { return &m[0][0]; }
};

} // namespace render
