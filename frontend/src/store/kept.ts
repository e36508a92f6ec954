/** What was made for an object, made once and kept for as long as the object
 * lives: for derived texts of records that are never changed in place. */
export function keptFor<K extends object, V>(kept: WeakMap<K, V>, key: K, make: () => V): V {
  let value = kept.get(key);
  if (value === undefined) {
    value = make();
    kept.set(key, value);
  }
  return value;
}
