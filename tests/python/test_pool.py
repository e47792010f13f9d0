"""The module's functions and values through pickle and multiprocessing, as a researcher's
pool of workers uses them: the pictures a Pool draws are the serial calls' bytes."""
import functools
import inspect
import multiprocessing
import operator
import pickle
import typing

import numpy as np
import pytest

import torvisk

# Plain and quality pictures: a quality picture in the parent is what a
# forked child's renderer state trips over.
ROPES = [torvisk.Rope(0.3 + 0.05 * k, strands=2 + k % 3) for k in range(8)]
DRAWS = [operator.methodcaller("render", size=(64, 48), quality=k % 2 == 1) for k in range(8)]


def draw(job):
    k, rope = job
    return DRAWS[k](rope)


@pytest.mark.parametrize("method", ["spawn", "forkserver", "fork"])
def test_a_pool_draws_the_serial_pictures(method):
    serial = [draw(job) for job in enumerate(ROPES)]
    with multiprocessing.get_context(method).Pool(2) as pool:
        pictures = pool.map_async(draw, list(enumerate(ROPES))).get(timeout=240)
        # Today's function through a partial, over plain numbers.
        plain = pool.map_async(functools.partial(torvisk.render, size=(64, 48), strands=3), [0.4, 0.6]).get(timeout=240)
    for got, want in zip(pictures, serial):
        assert type(got) is torvisk.Picture
        assert got.tobytes() == want.tobytes()
    for got, w in zip(plain, [0.4, 0.6]):
        assert type(got) is np.ndarray
        assert got.tobytes() == torvisk.render(w, size=(64, 48), strands=3).tobytes()


def public_functions():
    """Every public function and method, by its dotted name."""
    out = {}
    for name in torvisk.__all__:
        value = getattr(torvisk, name)
        if inspect.isfunction(value):
            out[name] = value
        elif inspect.isclass(value) and not typing.is_typeddict(value):
            out[name] = value
            for attr, member in vars(value).items():
                if not attr.startswith("_") and (inspect.isfunction(member) or isinstance(member, classmethod)):
                    out[f"{name}.{attr}"] = getattr(value, attr)
    return out


def test_every_public_function_has_a_signature_and_pickles_by_reference():
    functions = public_functions()
    for name in ["parameters", "render", "Rope", "Rope.render", "Rope.gltf", "Rope.optimum", "Picture.png"]:
        assert name in functions
    for name, function in functions.items():
        inspect.signature(function)
        if "." not in name:
            assert pickle.loads(pickle.dumps(function)) is function, name
    # A method through a pickle, as a pool sends it.
    method = pickle.loads(pickle.dumps(torvisk.Rope.render))
    assert method(torvisk.Rope(0.5), size=(8, 6)).shape == (6, 8, 3)


def test_values_pickle_to_equal_values():
    rope = torvisk.Rope(0.45, strands=4, grid_density=12)
    picture = rope.render(size=(20, 10))
    chart = rope.chart(format="png", size=(50, 40))
    for value in [rope, rope.derived, chart]:
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(value, protocol))
            assert type(back) is type(value) and back == value and hash(back) == hash(value)
    back = pickle.loads(pickle.dumps(picture))
    assert type(back) is torvisk.Picture and back.tobytes() == picture.tobytes()
    assert pickle.loads(pickle.dumps(chart)).format == "png"
    # A pickle names the package's own names, whichever file defines them.
    assert b"torvisk._rope" not in pickle.dumps(rope) + pickle.dumps(picture)
