#!/usr/bin/env python3
"""Independent PyTorch computation of a Hugging Face Whisper checkpoint, for the engine's tests.

usage: whisper_reference.py FOLDER FILTERS_NPZ SAMPLES_F32 MEL_F32 TOKENS OUT_DIR

Writes OUT_DIR/mel.f32 (log-mel of the samples plus 30 s of silence, first 3000 frames,
computed in float64 with torch.stft and the reference filterbank), OUT_DIR/encoder.f32 (the
encoder run on MEL_F32) and OUT_DIR/logits.f32 (decoder logits at every position of the
comma-separated TOKENS).
"""
import json
import math
import struct
import sys

import numpy as np
import torch
import torch.nn.functional as F


def load_safetensors(path):
    with open(path, "rb") as f:
        data = f.read()
    (size,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + size])
    base = 8 + size
    tensors = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        begin, end = entry["data_offsets"]
        raw = data[base + begin:base + end]
        if entry["dtype"] == "F32":
            array = np.frombuffer(raw, dtype="<f4")
        elif entry["dtype"] == "F16":
            array = np.frombuffer(raw, dtype="<f2").astype(np.float32)
        elif entry["dtype"] == "BF16":
            array = (np.frombuffer(raw, dtype="<u2").astype(np.uint32) << 16).view(np.float32)
        else:
            raise ValueError(entry["dtype"])
        tensors[name] = torch.from_numpy(array.copy()).reshape(entry["shape"])
    return tensors


def log_mel(samples, filters):
    audio = torch.from_numpy(np.concatenate([samples, np.zeros(480000, np.float32)]).astype(np.float64))
    window = torch.hann_window(400, dtype=torch.float64)
    stft = torch.stft(audio, 400, 160, window=window, center=True, pad_mode="reflect", return_complex=True)
    power = stft[..., :-1].abs() ** 2
    mel = torch.from_numpy(filters.astype(np.float64)) @ power
    log_spec = torch.clamp(mel, min=1e-10).log10()
    log_spec = torch.maximum(log_spec, log_spec.max() - 8.0)
    return ((log_spec + 4.0) / 4.0)[:, :3000]


def sinusoids(length, channels):
    increment = math.log(10000) / (channels // 2 - 1)
    inv = torch.exp(-increment * torch.arange(channels // 2))
    scaled = torch.arange(length)[:, None] * inv[None, :]
    return torch.cat([torch.sin(scaled), torch.cos(scaled)], dim=1)


class Whisper:
    def __init__(self, folder):
        self.cfg = json.load(open(folder + "/config.json"))
        self.w = load_safetensors(folder + "/model.safetensors")

    def linear(self, x, prefix, bias=True):
        return F.linear(x, self.w[prefix + ".weight"], self.w[prefix + ".bias"] if bias else None)

    def norm(self, x, prefix):
        return F.layer_norm(x, (x.shape[-1],), self.w[prefix + ".weight"], self.w[prefix + ".bias"], eps=1e-5)

    def attention(self, x, source, prefix, heads, causal):
        q = self.linear(x, prefix + ".q_proj")
        k = self.linear(source, prefix + ".k_proj", bias=False)
        v = self.linear(source, prefix + ".v_proj")
        n, d = q.shape
        dh = d // heads
        q = q.view(n, heads, dh).transpose(0, 1)
        k = k.view(-1, heads, dh).transpose(0, 1)
        v = v.view(-1, heads, dh).transpose(0, 1)
        scores = q @ k.transpose(1, 2) / math.sqrt(dh)
        if causal:
            mask = torch.full((n, n), float("-inf")).triu(1)
            scores = scores + mask
        out = (scores.softmax(-1) @ v).transpose(0, 1).reshape(n, d)
        return self.linear(out, prefix + ".out_proj")

    def mlp(self, x, prefix):
        return self.linear(F.gelu(self.linear(x, prefix + ".fc1")), prefix + ".fc2")

    def encode(self, mel):
        w, cfg = self.w, self.cfg
        x = F.gelu(F.conv1d(mel[None], w["model.encoder.conv1.weight"], w["model.encoder.conv1.bias"], padding=1))
        x = F.gelu(F.conv1d(x, w["model.encoder.conv2.weight"], w["model.encoder.conv2.bias"], stride=2, padding=1))
        x = x[0].T
        # Checkpoints store the sinusoids (in their own precision); without them, compute them.
        positions = w.get("model.encoder.embed_positions.weight")
        if positions is None:
            positions = sinusoids(x.shape[0], cfg["d_model"])
        x = x + positions[: x.shape[0]]
        for i in range(cfg["encoder_layers"]):
            p = "model.encoder.layers.%d" % i
            h = self.norm(x, p + ".self_attn_layer_norm")
            x = x + self.attention(h, h, p + ".self_attn", cfg["encoder_attention_heads"], False)
            x = x + self.mlp(self.norm(x, p + ".final_layer_norm"), p)
        return self.norm(x, "model.encoder.layer_norm")

    def logits(self, tokens, encoded):
        w, cfg = self.w, self.cfg
        embed = w["model.decoder.embed_tokens.weight"]
        x = embed[tokens] + w["model.decoder.embed_positions.weight"][: len(tokens)]
        for i in range(cfg["decoder_layers"]):
            p = "model.decoder.layers.%d" % i
            h = self.norm(x, p + ".self_attn_layer_norm")
            x = x + self.attention(h, h, p + ".self_attn", cfg["decoder_attention_heads"], True)
            h = self.norm(x, p + ".encoder_attn_layer_norm")
            x = x + self.attention(h, encoded, p + ".encoder_attn", cfg["decoder_attention_heads"], False)
            x = x + self.mlp(self.norm(x, p + ".final_layer_norm"), p)
        x = self.norm(x, "model.decoder.layer_norm")
        return x @ w.get("proj_out.weight", embed).T


def main():
    folder, filters_path, samples_path, mel_path, tokens, out = sys.argv[1:7]
    torch.set_num_threads(2)
    model = Whisper(folder)
    filters = np.load(filters_path)["mel_%d" % model.cfg["num_mel_bins"]]
    samples = np.fromfile(samples_path, dtype="<f4")
    log_mel(samples, filters).float().numpy().astype("<f4").tofile(out + "/mel.f32")
    mel = torch.from_numpy(np.fromfile(mel_path, dtype="<f4").reshape(model.cfg["num_mel_bins"], 3000).copy())
    with torch.no_grad():
        encoded = model.encode(mel)
        encoded.numpy().astype("<f4").tofile(out + "/encoder.f32")
        ids = torch.tensor([int(t) for t in tokens.split(",")])
        model.logits(ids, encoded).numpy().astype("<f4").tofile(out + "/logits.f32")


if __name__ == "__main__":
    main()
